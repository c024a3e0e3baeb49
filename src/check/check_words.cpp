/*
 * Builds the finished message strings from counts, names and error numbers; nothing here writes
 * them out or keeps state between calls.
 */
#include "check/check_words.hpp"

#include <cstring>

#include "base/message.hpp"
#include "lines/checksum_line.hpp"

namespace multisum::check {
namespace {

std::string CountText(std::size_t count, CountWording wording) {
  // Only a count of 1 takes the singular, so 0 would read "0 lines are improperly formatted", just
  // as 2 reads "2 lines are improperly formatted".
  return std::to_string(count).append(" ").append(count == 1 ? wording.one : wording.many);
}

}  // namespace

std::string CountWarning(std::size_t count, CountWording wording) {
  return Message("WARNING", CountText(count, wording));
}

std::string CountNotice(std::size_t count, CountWording wording) {
  return WithMessagePrefix(CountText(count, wording)).append("\n");
}

std::string UnreadableNotice(std::string_view file, int error) {
  return Message(lines::NameForLine(file), std::strerror(error));
}

std::string ImproperLineNotice(std::string_view list, std::size_t line_number) {
  return Message(list, std::to_string(line_number) + ": improperly formatted checksum line");
}

}  // namespace multisum::check
