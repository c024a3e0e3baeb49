#include "expand/operands.hpp"

#include <algorithm>
#include <cstring>

#include "base/message.hpp"
#include "expand/names_file.hpp"

namespace multisum::expand {
namespace {

std::string NamesFileNotice(const std::string& failed_file, int error) {
  const bool standard_input = failed_file == kStandardInputName;
  return Message(standard_input ? kStandardInputSubject : failed_file, std::strerror(error));
}

}  // namespace

bool TakeStandardInputOperands(std::vector<std::string>& operands) {
  const auto end = std::remove(operands.begin(), operands.end(), kStandardInputName);
  const bool found = end != operands.end();
  operands.erase(end, operands.end());
  return found;
}

std::string NamesFileFailure(const FileList& list) {
  return NamesFileNotice(list.failed_file, list.error);
}

std::string NamesFileFailure(const FileStream& list) {
  return NamesFileNotice(list.failed_file, list.error);
}

std::string UnmatchedListNotice(const Expansion::Unmatched& operand) {
  return Message(operand.operand,
                 operand.error != 0 ? std::strerror(operand.error) : "no such checksum list");
}

}  // namespace multisum::expand
