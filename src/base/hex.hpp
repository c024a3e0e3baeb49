// Lowercase hexadecimal digits, as digest texts and escapes write them.
#pragma once

#include <cstdint>
#include <string>

namespace multisum {

inline constexpr char kHexDigits[] = "0123456789abcdef";

// Appends the low DIGITS hexadecimal digits of VALUE to OUT, high digit
// first, with leading zeros.
inline void AppendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out += kHexDigits[(value >> shift) & 0xF];
  }
}

}  // namespace multisum
