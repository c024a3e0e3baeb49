/*
 * Builds checksum lines, plain or tagged, as strings ended by a line feed. The tagged form tests
 * the name once and uses the answer for both the leading backslash and the escaping, so the two
 * agree; NameForLine keeps the same pairing for a name alone.
 */
#include "digest/checksum_line.hpp"

namespace multisum::digest {

bool NeedsEscape(std::string_view name) {
  return name.find_first_of("\\\n\r") != std::string_view::npos;
}

std::string EscapeName(std::string_view name) {
  std::string escaped;
  escaped.reserve(name.size());
  for (char byte : name) {
    switch (byte) {
      // Doubled, so that a backslash followed by an n stays distinct from an escaped line feed.
      case '\\': escaped += "\\\\"; break;
      case '\n': escaped += "\\n"; break;
      case '\r': escaped += "\\r"; break;
      default: escaped += byte;
    }
  }
  return escaped;
}

std::string NameForLine(std::string_view name) {
  if (!NeedsEscape(name)) return std::string(name);
  std::string marked(1, '\\');
  return marked.append(EscapeName(name));
}

std::string PlainChecksumLine(std::string_view digest_text, std::string_view name) {
  std::string line;
  // The 3 counts the two spaces and the line feed.
  line.reserve(digest_text.size() + name.size() + 3);
  line.append(digest_text).append("  ").append(name).append("\n");
  return line;
}

std::string TaggedChecksumLine(const DigestRow& row, std::string_view digest_text,
                               std::string_view name) {
  const bool escaped = NeedsEscape(name);
  std::string line = escaped ? "\\" : "";
  line.append(row.tag).append(" (");
  line.append(escaped ? EscapeName(name) : std::string(name));
  line.append(") = ").append(digest_text).append("\n");
  return line;
}

}  // namespace multisum::digest
