#include "lines/list_line.hpp"

#include <algorithm>

#include "lines/escapes.hpp"

namespace multisum::lines {
namespace {

using digest::DigestRow;

void SetImproper(ListLine& line) {
  line.kind = ListLine::Kind::kImproper;
  line.row = nullptr;
}

// Marks a line that starts with a known tag as improper: true, it was read.
bool ImproperTagged(ListLine& line) {
  SetImproper(line);
  return true;
}

std::string_view SkipLeadingBlanks(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kBlanks);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view DropTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// Sets TEXT to HEX in lowercase when it is exactly the digest text of ROW;
// false otherwise. Branch-free over the bytes, so that the compiler can take
// many at once: a list has a digest on every line.
bool LowercaseDigestText(std::string_view hex, const DigestRow& row, std::string& text) {
  if (hex.size() != row.length * 2) return false;
  text.resize(hex.size());
  char* const lowered = text.data();
  unsigned invalid = 0;
  for (std::size_t i = 0; i < hex.size(); ++i) {
    const auto byte = static_cast<unsigned char>(hex[i]);
    const auto lower = static_cast<unsigned char>(
        byte | (static_cast<unsigned char>(byte - 'A') < 6 ? 0x20 : 0));
    const bool digit = static_cast<unsigned char>(lower - '0') < 10 ||
                       static_cast<unsigned char>(lower - 'a') < 6;
    lowered[i] = static_cast<char>(lower);
    invalid |= digit ? 0U : 1U;
  }
  return invalid == 0;
}

// Where the first field of LINE ends when it may be a tag: the first blank
// or "(" within the length of the longest tag; npos otherwise, so that a
// digest is never taken for a tag.
std::size_t EndOfTag(std::string_view line) {
  static const std::size_t longest = digest::LongestTag();
  const std::size_t limit = std::min(line.size(), longest + 1);
  for (std::size_t at = 0; at < limit; ++at) {
    if (IsBlank(line[at]) || line[at] == '(') return at;
  }
  return std::string_view::npos;
}

// Fills LINE from the fields found, reusing the room its strings have.
void Checksum(const DigestRow& row, std::string_view name, std::string_view hex, bool escaped,
              ListLine& line) {
  if (name.empty() || !LowercaseDigestText(hex, row, line.digest_text)) return SetImproper(line);
  if (escaped) {
    if (!UnescapeName(name, line.name)) return SetImproper(line);
  } else {
    line.name.assign(name);
  }
  line.kind = ListLine::Kind::kChecksum;
  line.row = &row;
}

// "TAG (NAME) = HEX" with any blanks before "(" and around "=". The digest's
// length is known from the tag, so the name is everything between the
// opening bracket and the end, read backwards: brackets and "=" in a name
// do not confuse it. False, LINE_READ untouched, when LINE does not start
// with a known tag.
bool ReadTagged(std::string_view line, const DigestRow* selected, bool escaped,
                ListLine& line_read) {
  const std::size_t tag_end = EndOfTag(line);
  if (tag_end == std::string_view::npos) return false;
  const DigestRow* row = digest::FindTag(line.substr(0, tag_end));
  if (row == nullptr) return false;
  if (selected != nullptr && row != selected) return ImproperTagged(line_read);
  std::string_view rest = SkipLeadingBlanks(line.substr(tag_end));
  const std::size_t hex_length = row->length * 2;
  if (!rest.starts_with('(') || rest.size() < hex_length + 3) return ImproperTagged(line_read);
  rest.remove_prefix(1);
  const std::string_view hex = rest.substr(rest.size() - hex_length);
  rest = DropTrailingBlanks(rest.substr(0, rest.size() - hex_length));
  if (!rest.ends_with('=')) return ImproperTagged(line_read);
  rest = DropTrailingBlanks(rest.substr(0, rest.size() - 1));
  if (!rest.ends_with(')')) return ImproperTagged(line_read);
  Checksum(*row, rest.substr(0, rest.size() - 1), hex, escaped, line_read);
  return true;
}

// "HEX", one blank, an optional mark (" " or the binary "*"), "NAME"; for
// the selected algorithm only.
void ReadUntagged(std::string_view line, const DigestRow* selected, bool escaped,
                  ListLine& line_read) {
  if (selected == nullptr) return SetImproper(line_read);
  const std::size_t hex_length = selected->length * 2;
  if (line.size() < hex_length + 2 || !IsBlank(line[hex_length])) return SetImproper(line_read);
  std::string_view name = line.substr(hex_length + 1);
  if (name.starts_with(' ') || name.starts_with('*')) name.remove_prefix(1);
  Checksum(*selected, name, line.substr(0, hex_length), escaped, line_read);
}

}  // namespace

void ReadListLine(std::string_view line, const DigestRow* selected, bool zero,
                  ListLine& line_read) {
  if (line.find('\0') != std::string_view::npos) return SetImproper(line_read);
  line = SkipLeadingBlanks(line);
  if (line.empty() || line.starts_with('#')) {
    line_read.kind = ListLine::Kind::kSkipped;
    line_read.row = nullptr;
    return;
  }
  const bool escaped = !zero && line.starts_with('\\');
  if (escaped) line.remove_prefix(1);
  if (ReadTagged(line, selected, escaped, line_read)) return;
  ReadUntagged(line, selected, escaped, line_read);
}

ListLine ReadListLine(std::string_view line, const DigestRow* selected, bool zero) {
  ListLine line_read;
  ReadListLine(line, selected, zero, line_read);
  if (line_read.kind != ListLine::Kind::kChecksum) return {line_read.kind, nullptr, {}, {}};
  return line_read;
}

}  // namespace multisum::lines
