/*
 * Decodes one character at a given position and keeps nothing between calls. The lead byte alone
 * sets the length; the bytes after it are then checked, and bits are joined only once all of them
 * fit. Any failure uses up a single byte, so a caller that steps by the returned length always
 * moves on and tries the very next byte as a lead.
 */
#include "base/utf8.hpp"

#include <cstdint>

namespace multisum::utf8 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

Character Invalid() { return {kReplacement, 1, false}; }

// The allowed range of the second byte, which is narrower than 80..BF after
// E0, ED, F0 and F4: that is what rules out overlong forms, surrogates and
// values above U+10FFFF.
bool SecondByteFits(unsigned char lead, unsigned char second) {
  switch (lead) {
    case 0xE0: return second >= 0xA0 && second <= 0xBF;
    case 0xED: return second >= 0x80 && second <= 0x9F;
    case 0xF0: return second >= 0x90 && second <= 0xBF;
    case 0xF4: return second >= 0x80 && second <= 0x8F;
    default: return second >= 0x80 && second <= 0xBF;
  }
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

Character DecodeForward(std::string_view bytes, std::size_t position) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + position;
  const std::size_t available = bytes.size() - position;
  const unsigned char lead = p[0];
  const std::size_t length = SequenceLength(lead);
  if (length == 1) return {lead, 1, true};
  // The bytes left are counted before p[1] is read, so a sequence cut short at the end is not read
  // past the view.
  if (length == 0 || available < length) return Invalid();
  if (!SecondByteFits(lead, p[1])) return Invalid();
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuation(p[i])) return Invalid();
  }
  static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t code_point = lead & kLeadMask[length];
  // Each later byte adds six bits: E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
  for (std::size_t i = 1; i < length; ++i) code_point = (code_point << 6) | (p[i] & 0x3F);
  return {code_point, length, true};
}

}  // namespace multisum::utf8
