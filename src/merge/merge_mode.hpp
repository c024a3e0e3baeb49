// The merge mode: the lists that the operands name, merged into one.
#pragma once

#include <string>
#include <vector>

#include "digest/digest_table.hpp"
#include "run/line_output.hpp"
#include "run/outcome.hpp"

namespace multisum::merge {

// Merges the checksum lists that OPERANDS name, each expanded like a file
// operand, in the order of the operands ("-", or no operand at all:
// standard input), into OUTPUT. An operand that names no list is reported
// and nothing is merged. SELECTED, when not null, is the only algorithm
// whose lines are taken. ZERO: NUL-ended records.
run::Outcome RunMerge(const digest::DigestRow* selected, const std::vector<std::string>& operands,
                      bool zero, run::LineOutput& output);

}  // namespace multisum::merge
