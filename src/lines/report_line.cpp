/*
 * Builds a file's one-line report, deciding once, before anything is appended, how both names are
 * written.
 */
#include "lines/report_line.hpp"

#include "lines/checksum_line.hpp"
#include "lines/escapes.hpp"

namespace multisum::lines {

std::string ReportLine(std::string_view name, std::string_view outcome, std::string_view old) {
  // The one leading backslash speaks for both names, so if either needs escaping, both go through
  // EscapeName.
  const bool escaped = NeedsEscape(name) || NeedsEscape(old);
  std::string line;
  if (escaped) line += '\\';
  line.append(escaped ? EscapeName(name) : std::string(name));
  line.append(": ").append(outcome);
  if (!old.empty()) line.append(" ").append(escaped ? EscapeName(old) : std::string(old));
  line += '\n';
  return line;
}

}  // namespace multisum::lines
