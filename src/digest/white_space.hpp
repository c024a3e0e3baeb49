// White space as the standard-input trimming understands it: the 25 code
// points with the Unicode White_Space property, found in raw bytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace multisum::digest {

// Length of the white-space character that starts at BYTES[POSITION], or 0
// when the character there is no white space. A byte can only start a
// white-space character as the lead of one of its exact byte sequences, so
// no full decode is needed.
std::size_t WhiteSpaceAt(std::string_view bytes, std::size_t position);

// Length of the white-space character that ends just before BYTES[END], or
// 0. Characters never overlap, so this agrees with a forward decoding.
std::size_t WhiteSpaceBefore(std::string_view bytes, std::size_t end);

}  // namespace multisum::digest
