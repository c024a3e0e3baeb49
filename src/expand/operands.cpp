#include "expand/operands.hpp"

#include <algorithm>
#include <cstring>

#include "base/message.hpp"
#include "expand/names_file.hpp"

namespace multisum::expand {

bool TakeStandardInputOperands(std::vector<std::string>& operands) {
  const auto end = std::remove(operands.begin(), operands.end(), kStandardInputOperand);
  const bool found = end != operands.end();
  operands.erase(end, operands.end());
  return found;
}

std::string NamesFileFailure(const FileList& list) {
  const bool standard_input = list.failed_file == kStandardInputNamesFile;
  return Message(standard_input ? "standard input" : list.failed_file, std::strerror(list.error));
}

std::string UnmatchedListNotice(const Expansion::Unmatched& operand) {
  return Message(operand.operand,
                 operand.error != 0 ? std::strerror(operand.error) : "no such checksum list");
}

}  // namespace multisum::expand
