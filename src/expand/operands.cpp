/*
 * Takes the standard input name out of an operand list, and words failures met while expanding
 * operands as a subject and a reason joined by Message.
 */
#include "expand/operands.hpp"

#include <algorithm>
#include <cstring>

#include "base/message.hpp"
#include "expand/names_file.hpp"

namespace multisum::expand {
bool TakeStandardInputOperands(std::vector<std::string>& operands) {
  // Only a whole "-" is dropped and the rest keep their order: "a", "-", "b" leaves "a", "b".
  const auto end = std::remove(operands.begin(), operands.end(), kStandardInputName);
  // Must be asked before the erase, which invalidates this iterator.
  const bool found = end != operands.end();
  operands.erase(end, operands.end());
  return found;
}

std::string NamesFileFailure(const NamesFileError& failure) {
  const bool standard_input = failure.failed_file == kStandardInputName;
  return Message(standard_input ? kStandardInputSubject : failure.failed_file,
                 std::strerror(failure.error));
}

std::string UnmatchedOperandNotice(const Expansion::Unmatched& operand) {
  // Error 0 means no system call failed, so strerror would have no reason to give.
  return Message(operand.operand,
                 operand.error != 0 ? std::strerror(operand.error) : "no match");
}

std::string UnreadableDirectoryNotice(const UnreadableDirectory& directory) {
  return Message(directory.name, std::strerror(directory.error));
}

std::string UnmatchedListNotice(const Expansion::Unmatched& operand) {
  return Message(operand.operand,
                 operand.error != 0 ? std::strerror(operand.error) : "no such checksum list");
}

}  // namespace multisum::expand
