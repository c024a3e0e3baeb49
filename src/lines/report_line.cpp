#include "lines/report_line.hpp"

#include <cstring>

#include "base/message.hpp"
#include "lines/checksum_line.hpp"
#include "lines/escapes.hpp"

namespace multisum::lines {

std::string ReportLine(std::string_view name, std::string_view outcome, std::string_view old) {
  const bool escaped = NeedsEscape(name) || NeedsEscape(old);
  std::string line;
  if (escaped) line += '\\';
  line.append(escaped ? EscapeName(name) : std::string(name));
  line.append(": ").append(outcome);
  if (!old.empty()) line.append(" ").append(escaped ? EscapeName(old) : std::string(old));
  line += '\n';
  return line;
}

std::string CountWarning(std::size_t count, CountWording wording) {
  return Message("WARNING",
                 std::to_string(count).append(" ").append(count == 1 ? wording.one : wording.many));
}

std::string CountNotice(std::size_t count, CountWording wording) {
  return WithMessagePrefix(
             std::to_string(count).append(" ").append(count == 1 ? wording.one : wording.many))
      .append("\n");
}

std::string UnreadableNotice(std::string_view file, int error) {
  return Message(NameForLine(file), std::strerror(error));
}

std::string ImproperLineNotice(std::string_view list, std::size_t line_number) {
  return Message(list, std::to_string(line_number) + ": improperly formatted checksum line");
}

}  // namespace multisum::lines
