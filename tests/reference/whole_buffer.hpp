// Whole-buffer forms of what the program computes in streams, for the tests
// and fuzz targets only: they check the streaming code against these plain,
// obviously correct versions, which the shipped program does not carry.
#pragma once

#include <string>
#include <string_view>

#include "digest/digest_table.hpp"

namespace multisum::digest {

// Digest text of BYTES under ROW, in one piece.
std::string DigestTextOf(const DigestRow& row, std::string_view bytes);

// Digest text of BYTES under COMMAND, which must name a row.
std::string StrHash(std::string_view command, std::string_view bytes);

// Whether CODE_POINT has the Unicode White_Space property: the 25 code points
// that the standard-input trimming cuts, stated by code point where the
// program finds them by their bytes.
bool IsWhiteSpace(char32_t code_point);

// The part of BYTES from its first to its last character that is no white
// space, decoded character by character; empty when there is none.
std::string_view TrimWhiteSpace(std::string_view bytes);

}  // namespace multisum::digest
