// Operands as the modes take them: the one that stands for standard input,
// and the notices of those that yield nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "expand/file_list.hpp"
#include "expand/standard_input.hpp"

namespace multisum::expand {

// Removes every operand that stands for standard input; true when there
// was one.
bool TakeStandardInputOperands(std::vector<std::string>& operands);

// The notice for the names file of FAILURE that could not be read, as every
// mode that takes names files says it, with its line end.
std::string NamesFileFailure(const NamesFileError& failure);

// The notice for an operand that yielded no name, with its line end: a
// plain name with the system's reason, a pattern with "no match".
std::string UnmatchedOperandNotice(const Expansion::Unmatched& operand);

// The notice for a directory that could not be read whole, with its line
// end.
std::string UnreadableDirectoryNotice(const UnreadableDirectory& directory);

// The notice for an operand that yielded no checksum list, with its line
// end: a plain name with the system's reason, a pattern with none.
std::string UnmatchedListNotice(const Expansion::Unmatched& operand);

}  // namespace multisum::expand
