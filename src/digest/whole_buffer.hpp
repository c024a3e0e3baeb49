// Whole-buffer forms of what the program computes in streams. The program
// itself never calls them: the tests and fuzz targets check the streaming
// code against these plain, obviously correct versions.
#pragma once

#include <string>
#include <string_view>

#include "digest/digest_table.hpp"

namespace multisum::digest {

// Digest text of BYTES under ROW, in one piece.
std::string DigestTextOf(const DigestRow& row, std::string_view bytes);

// Digest text of BYTES under COMMAND, which must name a row.
std::string StrHash(std::string_view command, std::string_view bytes);

// The part of BYTES from its first to its last character that is no white
// space, decoded character by character; empty when there is none.
std::string_view TrimWhiteSpace(std::string_view bytes);

}  // namespace multisum::digest
