/*
 * Walks the text one UTF-8 character at a time and picks an escape by what was decoded: a hex byte
 * for invalid input, the ASCII rules for one-byte characters, and a printable-range lookup for
 * longer ones.
 */
#include "cli/quote.hpp"

#include <algorithm>
#include <iterator>

#include "base/hex.hpp"
#include "base/utf8.hpp"

namespace multisum::cli {
namespace {

struct Range {
  char32_t low;
  char32_t high;
};

// Must stay sorted by low bound without overlaps, as IsPrintable searches it by halves; both
// bounds belong to a range.
constexpr Range kPrintableRanges[] = {
#include "cli/printable_ranges.inc"
};

// Escapes for the control characters 7 to 13, in that order.
constexpr char kControlLetters[] = "abtnvfr";

void AppendAscii(std::string& out, unsigned char byte) {
  if (byte == '"' || byte == '\\') {
    out += '\\';
    out += static_cast<char>(byte);
  } else if (byte >= 7 && byte <= 13) {
    out += '\\';
    // Byte 10 takes index 3, the letter n.
    out += kControlLetters[byte - 7];
  } else if (byte < 0x20 || byte == 0x7F) {
    out += "\\x";
    AppendHex(out, byte, 2);
  } else {
    out += static_cast<char>(byte);
  }
}

void AppendNonAscii(std::string& out, std::string_view sequence, char32_t code_point) {
  if (IsPrintable(code_point)) {
    out += sequence;
  } else if (code_point <= 0xFFFF) {
    out += "\\u";
    AppendHex(out, code_point, 4);
  } else {
    out += "\\U";
    AppendHex(out, code_point, 8);
  }
}

}  // namespace

bool IsPrintable(char32_t code_point) {
  auto after = std::upper_bound(
      std::begin(kPrintableRanges), std::end(kPrintableRanges), code_point,
      [](char32_t value, const Range& range) { return value < range.low; });
  // The search stops at the first range starting beyond the code point, so only the range before
  // it can hold it; stopping at the beginning means the code point lies below them all.
  return after != std::begin(kPrintableRanges) && code_point <= std::prev(after)->high;
}

std::string QuoteText(std::string_view text) {
  std::string out = "\"";
  std::size_t position = 0;
  while (position < text.size()) {
    const utf8::Character character = utf8::DecodeForward(text, position);
    // Unsigned, since a byte from 0x80 up could be negative as a plain char.
    const auto byte = static_cast<unsigned char>(text[position]);
    if (!character.valid) {
      out += "\\x";
      AppendHex(out, byte, 2);
    } else if (character.length == 1) {
      AppendAscii(out, byte);
    } else {
      AppendNonAscii(out, text.substr(position, character.length), character.code_point);
    }
    position += character.length;
  }
  out += '"';
  return out;
}

}  // namespace multisum::cli
