// Encoding of code points as UTF-8, which the program itself never does:
// the tests and fuzz targets build their inputs with it.
#pragma once

#include <string>

namespace multisum::utf8 {

// The UTF-8 bytes of CODE_POINT, which is at most U+10FFFF; a surrogate is
// encoded as its three bytes, which no decoder of the program accepts.
std::string Encode(char32_t code_point);

}  // namespace multisum::utf8
