/*
 * Parses one line of a checksum list. ReadListLine strips a carriage return and the escape mark,
 * then tries the tagged form and falls back to the untagged one. ReadTagged returns nothing only
 * when no known tag leads the line; a known tag with a malformed rest is improper at once, without
 * the fallback. A well-formed line of either form ends in Checksum, which settles the name.
 */
#include "verify/list_line.hpp"

#include <optional>

namespace multisum::verify {
namespace {

using digest::DigestRow;

ListLine Improper() {
  ListLine line;
  line.kind = ListLine::Kind::kImproper;
  return line;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// HEX in lowercase when it is exactly the digest text of ROW; none otherwise.
std::optional<std::string> LowercaseDigestText(std::string_view hex, const DigestRow& row) {
  if (hex.size() != row.length * 2) return std::nullopt;
  std::string text(hex);
  for (char& c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  return text;
}

// The name that ESCAPED_NAME stands for; none at an unknown escape or a
// backslash at the end.
std::optional<std::string> Unescape(std::string_view escaped_name) {
  std::string name;
  name.reserve(escaped_name.size());
  for (std::size_t i = 0; i < escaped_name.size(); ++i) {
    if (escaped_name[i] != '\\') {
      name += escaped_name[i];
      continue;
    }
    // The pair is consumed together, so two backslashes followed by n give one backslash and an n,
    // not a newline.
    if (++i == escaped_name.size()) return std::nullopt;
    switch (escaped_name[i]) {
      case '\\': name += '\\'; break;
      case 'n': name += '\n'; break;
      case 'r': name += '\r'; break;
      default: return std::nullopt;
    }
  }
  return name;
}

ListLine Checksum(const DigestRow& row, std::string_view name, std::string digest_text,
                  bool escaped) {
  if (name.empty()) return Improper();
  std::optional<std::string> unescaped =
      escaped ? Unescape(name) : std::optional<std::string>(name);
  if (!unescaped) return Improper();
  return {ListLine::Kind::kChecksum, &row, std::move(*unescaped), std::move(digest_text)};
}

// "TAG (NAME) = HEX" or "TAG(NAME)= HEX". The digest's length is known from
// the tag, so the name is everything between the opening bracket and the
// fixed-length end, brackets and "=" included.
std::optional<ListLine> ReadTagged(std::string_view line, const DigestRow* selected,
                                   bool escaped) {
  const std::size_t bracket = line.find_first_of(" (");
  if (bracket == std::string_view::npos) return std::nullopt;
  const DigestRow* row = digest::FindTag(line.substr(0, bracket));
  if (row == nullptr) return std::nullopt;
  if (selected != nullptr && row != selected) return Improper();
  const bool spaced = line[bracket] == ' ';
  const std::string_view opening = spaced ? " (" : "(";
  const std::string_view closing = spaced ? ") = " : ")= ";
  std::string_view rest = line.substr(bracket);
  // For a length of 32 in the spaced form this is 2 + 4 + 64 = 70, so a rest of 75 characters
  // leaves a name of 5. The size check that follows also keeps the later subtractions from
  // wrapping.
  const std::size_t fixed = opening.size() + closing.size() + row->length * 2;
  if (!rest.starts_with(opening) || rest.size() < fixed) return Improper();
  // Cut from the back, so that a name which itself contains the closing text stays whole.
  const std::string_view end = rest.substr(rest.size() - closing.size() - row->length * 2);
  if (!end.starts_with(closing)) return Improper();
  std::optional<std::string> text = LowercaseDigestText(end.substr(closing.size()), *row);
  if (!text) return Improper();
  const std::string_view name = rest.substr(opening.size(), rest.size() - fixed);
  return Checksum(*row, name, std::move(*text), escaped);
}

// "HEX  NAME" or "HEX *NAME", for the selected algorithm only.
ListLine ReadUntagged(std::string_view line, const DigestRow* selected, bool escaped) {
  // Bare digits name no algorithm, so without a selected one the line cannot be read.
  if (selected == nullptr) return Improper();
  const std::size_t hex_length = selected->length * 2;
  // The size is tested first so that both separator positions exist. With a length of 16 they are
  // 32 and 33, and the name starts at 34; an empty name passes here and is turned away in
  // Checksum.
  if (line.size() < hex_length + 2 || line[hex_length] != ' ' ||
      (line[hex_length + 1] != ' ' && line[hex_length + 1] != '*')) {
    return Improper();
  }
  std::optional<std::string> text = LowercaseDigestText(line.substr(0, hex_length), *selected);
  if (!text) return Improper();
  return Checksum(*selected, line.substr(hex_length + 2), std::move(*text), escaped);
}

}  // namespace

ListLine ReadListLine(std::string_view line, const DigestRow* selected) {
  // Lines ending in CRLF arrive with the carriage return still attached; left in place, it would
  // count as a digit or as part of the name.
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (IsBlank(line) || line.starts_with('#')) return {};
  const bool escaped = line.starts_with('\\');
  if (escaped) line.remove_prefix(1);
  if (std::optional<ListLine> tagged = ReadTagged(line, selected, escaped)) return *tagged;
  return ReadUntagged(line, selected, escaped);
}

}  // namespace multisum::verify
