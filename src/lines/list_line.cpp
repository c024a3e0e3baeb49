#include "lines/list_line.hpp"

#include <algorithm>

#include "lines/base64.hpp"
#include "lines/escapes.hpp"

namespace multisum::lines {
namespace {

using digest::DigestRow;

void SetImproper(ListFields& fields) {
  fields.kind = ListLine::Kind::kImproper;
  fields.row = nullptr;
}

// Marks a line that starts with a known tag as improper: true, it was read.
bool ImproperTagged(ListFields& fields) {
  SetImproper(fields);
  return true;
}

std::string_view SkipLeadingBlanks(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size() && IsBlank(text[start])) ++start;
  return text.substr(start);
}

std::string_view DropTrailingBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

// The byte with a capital hexadecimal letter made small, any other unchanged.
unsigned char LowerHexLetter(unsigned char byte) {
  return static_cast<unsigned char>(byte | (static_cast<unsigned char>(byte - 'A') < 6 ? 0x20 : 0));
}

// Whether BYTE is a hexadecimal digit of either case: a digit, or a letter
// from a to f once a capital is made small. No branch, so that a loop over
// many bytes tests them many at once.
bool IsHexDigit(char byte) {
  const auto code = static_cast<unsigned char>(byte);
  return (static_cast<unsigned char>(code - '0') < 10) |
         (static_cast<unsigned char>((code | 0x20) - 'a') < 6);
}

// Whether HEX is exactly the digest text of ROW, in either case. Every
// byte is tested, with no early way out, for the same reason: a list has a
// digest on every line.
bool IsDigestText(std::string_view hex, const DigestRow& row) {
  if (hex.size() != row.length * 2) return false;
  unsigned char valid = 1;
  for (const char byte : hex) valid &= static_cast<unsigned char>(IsHexDigit(byte));
  return valid != 0;
}

// The length of the longest tag, looked up once.
std::size_t LongestTag() {
  static const std::size_t longest = digest::LongestTag();
  return longest;
}

// Where the first field of LINE ends when it may be a tag: the first blank
// or "(" within the length of the longest tag; npos otherwise, so that a
// digest is never taken for a tag.
std::size_t EndOfTag(std::string_view line) {
  const std::size_t limit = std::min(line.size(), LongestTag() + 1);
  for (std::size_t at = 0; at < limit; ++at) {
    if (IsBlank(line[at]) || line[at] == '(') return at;
  }
  return std::string_view::npos;
}

// Sets FIELDS from the fields found; DIGEST is in base64 when BASE64 says
// so (and then known to be the text of a digest of ROW's length), else
// hexadecimal.
void Checksum(const DigestRow& row, std::string_view name, std::string_view digest, bool escaped,
              bool base64, ListFields& fields) {
  if (name.empty() || (!base64 && !IsDigestText(digest, row))) return SetImproper(fields);
  if (escaped && !IsEscapedName(name)) return SetImproper(fields);
  fields.kind = ListLine::Kind::kChecksum;
  fields.row = &row;
  fields.name = name;
  fields.digest_text = digest;
  fields.escaped = escaped;
  fields.base64 = base64;
}

// "TAG (NAME) = HEX" with any blanks before "(" and around "=". The digest's
// length is known from the tag, so the name is everything between the
// opening bracket and the end, read backwards: brackets and "=" in a name
// do not confuse it. False, FIELDS untouched, when LINE does not start with
// a known tag.
bool ReadTagged(std::string_view line, const DigestRow* selected, bool escaped,
                ListFields& fields) {
  const std::size_t tag_end = EndOfTag(line);
  if (tag_end == std::string_view::npos) return false;
  const DigestRow* row = digest::FindTag(line.substr(0, tag_end));
  if (row == nullptr) return false;
  // A digest of any length of the selected algorithm counts: the tag says
  // which ("BLAKE2b-256").
  if (selected != nullptr && &digest::FullLength(*row) != &digest::FullLength(*selected)) {
    return ImproperTagged(fields);
  }
  std::string_view rest = SkipLeadingBlanks(line.substr(tag_end));
  if (!rest.starts_with('(')) return ImproperTagged(fields);
  rest.remove_prefix(1);
  // The digest in hexadecimal, or else in base64, told apart by their
  // lengths and, where those are the same, by their characters.
  for (const bool base64 : {false, true}) {
    const std::size_t length = base64 ? Base64Length(row->length) : row->length * 2;
    if (rest.size() < length + 2) continue;
    const std::string_view digest = rest.substr(rest.size() - length);
    if (base64 ? !DecodeBase64(digest, row->length) : !IsDigestText(digest, *row)) continue;
    std::string_view name = DropTrailingBlanks(rest.substr(0, rest.size() - length));
    if (!name.ends_with('=')) continue;
    name = DropTrailingBlanks(name.substr(0, name.size() - 1));
    if (!name.ends_with(')')) continue;
    fields.tagged = true;
    fields.binary = false;
    Checksum(*row, name.substr(0, name.size() - 1), digest, escaped, base64, fields);
    return true;
  }
  return ImproperTagged(fields);
}

// The row of SELECTED's algorithm that the untagged LINE's digest has the
// length of: SELECTED itself, unless its digest length may be chosen, when
// the digest's length up to the first blank decides; null when none has it.
const DigestRow* UntaggedRow(std::string_view line, const DigestRow& selected) {
  if (selected.form != digest::kLengthOption) return &selected;
  std::size_t blank = 0;
  while (blank < line.size() && !IsBlank(line[blank])) ++blank;
  if (blank == line.size() || blank % 2 != 0) return nullptr;
  return digest::WithLength(selected, blank / 2);
}

// "HEX", one blank, an optional mark (" " or the binary "*"), "NAME"; for
// the selected algorithm only.
void ReadUntagged(std::string_view line, const DigestRow* selected, bool escaped,
                  ListFields& fields) {
  if (selected == nullptr) return SetImproper(fields);
  selected = UntaggedRow(line, *selected);
  if (selected == nullptr) return SetImproper(fields);
  const std::size_t hex_length = selected->length * 2;
  if (line.size() < hex_length + 2 || !IsBlank(line[hex_length])) return SetImproper(fields);
  std::string_view name = line.substr(hex_length + 1);
  fields.tagged = false;
  fields.binary = name.starts_with('*');
  if (fields.binary || name.starts_with(' ')) name.remove_prefix(1);
  Checksum(*selected, name, line.substr(0, hex_length), escaped, false, fields);
}

}  // namespace

void FindListFields(std::string_view line, const DigestRow* selected, bool zero,
                    ListFields& fields) {
  if (line.find('\0') != std::string_view::npos) return SetImproper(fields);
  FindNulFreeListFields(line, selected, zero, fields);
}

void FindNulFreeListFields(std::string_view line, const DigestRow* selected, bool zero,
                           ListFields& fields) {
  line = SkipLeadingBlanks(line);
  if (line.empty() || line.starts_with('#')) {
    fields.kind = ListLine::Kind::kSkipped;
    fields.row = nullptr;
    return;
  }
  const bool escaped = !zero && line.starts_with('\\');
  if (escaped) line.remove_prefix(1);
  // The selected algorithm's untagged form is tried first where its digest
  // is longer than any tag: a line that it reads begins with a digest,
  // which holds no blank and no "(", so no tag could be read from it. (A
  // digest of a chosen length is no shorter than the first blank.)
  if (selected != nullptr && selected->length * 2 > LongestTag()) {
    ReadUntagged(line, selected, escaped, fields);
    if (fields.kind == ListLine::Kind::kChecksum) return;
  }
  if (ReadTagged(line, selected, escaped, fields)) return;
  ReadUntagged(line, selected, escaped, fields);
}

void ReadListLine(std::string_view line, const DigestRow* selected, bool zero,
                  ListLine& line_read) {
  ListFields fields;
  FindListFields(line, selected, zero, fields);
  line_read.kind = fields.kind;
  line_read.row = fields.row;
  if (fields.kind != ListLine::Kind::kChecksum) return;
  DigestHexOf(fields.digest_text, fields.base64, *fields.row, line_read.digest_text);
  if (fields.escaped) {
    UnescapeName(fields.name, line_read.name);
  } else {
    line_read.name.assign(fields.name);
  }
}

void DigestHexOf(std::string_view digest_text, bool base64, const DigestRow& row,
                 std::string& hex) {
  if (base64) {
    hex = digest::RenderDigestText(*DecodeBase64(digest_text, row.length));
    return;
  }
  hex.resize(digest_text.size());
  std::transform(digest_text.begin(), digest_text.end(), hex.begin(), [](char byte) {
    return static_cast<char>(LowerHexLetter(static_cast<unsigned char>(byte)));
  });
}

bool SameDigestText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    differ |= static_cast<unsigned char>(LowerHexLetter(static_cast<unsigned char>(a[i])) ^
                                         LowerHexLetter(static_cast<unsigned char>(b[i])));
  }
  // Letters that differ in case alone are the same only in hexadecimal:
  // base64 tells them apart.
  if (differ != 0 || a == b) return differ == 0;
  return std::all_of(a.begin(), a.end(), IsHexDigit) && std::all_of(b.begin(), b.end(), IsHexDigit);
}

ListLine ReadListLine(std::string_view line, const DigestRow* selected, bool zero) {
  ListLine line_read;
  ReadListLine(line, selected, zero, line_read);
  if (line_read.kind != ListLine::Kind::kChecksum) return {line_read.kind, nullptr, {}, {}};
  return line_read;
}

}  // namespace multisum::lines
