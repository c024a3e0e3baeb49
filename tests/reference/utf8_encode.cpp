/*
 * Chooses the sequence length by the size of the code point and spreads its bits over a lead byte
 * and continuation bytes of six bits each.
 */
#include "reference/utf8_encode.hpp"

#include <cstdint>

namespace multisum::utf8 {

std::string Encode(char32_t code_point) {
  const auto c = static_cast<std::uint32_t>(code_point);
  auto byte = [](std::uint32_t value) { return static_cast<char>(value); };
  if (c < 0x80) return {byte(c)};
  if (c < 0x800) return {byte(0xC0 | (c >> 6)), byte(0x80 | (c & 0x3F))};
  if (c < 0x10000) {
    // U+20AC gives E2 82 AC.
    return {byte(0xE0 | (c >> 12)), byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))};
  }
  return {byte(0xF0 | (c >> 18)), byte(0x80 | ((c >> 12) & 0x3F)),
          byte(0x80 | ((c >> 6) & 0x3F)), byte(0x80 | (c & 0x3F))};
}

}  // namespace multisum::utf8
