// The name that stands for standard input wherever a file is named: an
// operand, a names file, a checksum list.
#pragma once

#include <string_view>

namespace multisum::expand {

// Standard input, where no file of this name is meant instead.
inline constexpr std::string_view kStandardInputName = "-";

}  // namespace multisum::expand
