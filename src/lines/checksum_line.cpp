#include "lines/checksum_line.hpp"

#include "lines/base64.hpp"
#include "lines/escapes.hpp"
#include "lines/record_end.hpp"

namespace multisum::lines {

std::string DigestText(std::string_view digest_bytes, LineStyle style) {
  return style.base64 ? EncodeBase64(digest_bytes) : digest::RenderDigestText(digest_bytes);
}

bool NeedsEscape(std::string_view name) {
  return name.find_first_of(kEscapedBytes) != std::string_view::npos;
}

bool HoldsLineEnd(std::string_view name) {
  return name.find_first_of("\n\r") != std::string_view::npos;
}

std::string NameForLine(std::string_view name) {
  if (!NeedsEscape(name)) return std::string(name);
  std::string marked(1, '\\');
  return marked.append(EscapeName(name));
}

std::string ChecksumLine(const digest::DigestRow& row, std::string_view digest_text,
                         std::string_view name, LineStyle style) {
  std::string line;
  if (!style.tagged) {
    // A name with a line end would break its record apart, or lose a
    // carriage return to a reader that takes the list for CR LF: only those
    // names are escaped, so every other plain line stays as it always was.
    const bool escaped = !style.zero && HoldsLineEnd(name);
    line.reserve(digest_text.size() + name.size() + 4);
    if (escaped) line += '\\';
    line.append(digest_text).append(style.binary ? " *" : "  ");
    line.append(escaped ? EscapeName(name) : std::string(name));
  } else {
    const bool escaped = !style.zero && NeedsEscape(name);
    if (escaped) line += '\\';
    line.append(row.tag).append(" (");
    line.append(escaped ? EscapeName(name) : std::string(name));
    line.append(") = ").append(digest_text);
  }
  line.append(RecordEnd(style.zero, style.cr_lf));
  return line;
}

std::string DigestLine(std::string_view digest_text, LineStyle style) {
  std::string line(digest_text);
  line.append(RecordEnd(style.zero, style.cr_lf));
  return line;
}

}  // namespace multisum::lines
