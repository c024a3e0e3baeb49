// Expansion of operands into the sorted list of file names to digest.
#pragma once

#include <string>
#include <vector>

namespace multisum::expand {

// Expands every operand by the program's own pattern rules, merges the
// names, sorts them by unsigned bytes and drops repeats. Only reads the file
// system; never reports anything.
std::vector<std::string> GetFileList(const std::vector<std::string>& operands);

}  // namespace multisum::expand
