// The value of -l, the length in bits of the digests of a row whose length
// may be chosen (b2sum), and the row it chooses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "digest/digest_table.hpp"

namespace multisum::cli {

// TEXT as a length in bits: decimal digits only, a multiple of 8 up to the
// longest digest of a row whose length may be chosen; 0 stands for the full
// length. None for anything else.
std::optional<unsigned> ParseLengthBits(std::string_view text);

// The most bits that ParseLengthBits takes.
unsigned MostLengthBits();

// The row of ROW's algorithm with digests of BITS bits (0: its full
// length), into ROW; the message that refuses the command line when ROW is
// null or its length cannot be chosen, or BITS is longer than its digest.
std::optional<std::string> ChooseLength(const digest::DigestRow*& row, unsigned bits);

}  // namespace multisum::cli
