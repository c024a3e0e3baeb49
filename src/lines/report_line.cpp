#include "audit/report_line.hpp"

#include "base/message.hpp"
#include "lines/checksum_line.hpp"
#include "lines/escapes.hpp"

namespace multisum::audit {

std::string ReportLine(std::string_view name, std::string_view outcome, std::string_view old) {
  const bool escaped = lines::NeedsEscape(name) || lines::NeedsEscape(old);
  std::string line;
  if (escaped) line += '\\';
  line.append(escaped ? lines::EscapeName(name) : std::string(name));
  line.append(": ").append(outcome);
  if (!old.empty()) line.append(" ").append(escaped ? lines::EscapeName(old) : std::string(old));
  line += '\n';
  return line;
}

std::string CountMessage(std::string_view subject, std::size_t count, std::string_view one,
                         std::string_view many) {
  return Message(subject, std::to_string(count).append(" ").append(count == 1 ? one : many));
}

}  // namespace multisum::audit
