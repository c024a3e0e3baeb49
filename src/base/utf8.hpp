// Strict UTF-8 (RFC 3629) decoding over raw bytes.
//
// A byte that is not part of a well-formed sequence decodes as a character
// of its own, one byte long, with `valid` false: overlong forms, encoded
// surrogates, values above U+10FFFF, stray continuation bytes, sequences cut
// short and the bytes C0, C1 and F5 to FF all decode this way.
#pragma once

#include <cstddef>
#include <string_view>

namespace multisum::utf8 {

struct Character {
  char32_t code_point;  // U+FFFD when not valid
  std::size_t length;   // 1 to 4 bytes
  bool valid;
};

// The character that starts at BYTES[POSITION]; POSITION < BYTES.size().
Character DecodeForward(std::string_view bytes, std::size_t position);

// Number of bytes a sequence starting with LEAD must have, 0 when LEAD
// cannot start a sequence.
std::size_t SequenceLength(unsigned char lead);

}  // namespace multisum::utf8
