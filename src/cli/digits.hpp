// Decimal numbers as the command line and the program's own path write
// them: ASCII digits only, no sign, no space, whatever the locale.
#pragma once

#include <algorithm>
#include <string_view>

namespace multisum::cli {

// Whether TEXT is one or more of the digits 0 to 9 and nothing else.
inline bool IsDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace multisum::cli
