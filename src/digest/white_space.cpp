/*
 * Recognises white space in raw bytes by comparing them with fixed byte sequences, forward from a
 * position or backward from an end. Both directions share the same ASCII test and multi-byte
 * matcher, so they agree on what counts. Neither checks its argument: the position must be below
 * the size, and the end above zero and at most the size.
 */
#include "digest/white_space.hpp"

namespace multisum::digest {
namespace {

bool IsAsciiWhiteSpace(unsigned char byte) {
  return (byte >= 0x09 && byte <= 0x0D) || byte == 0x20;
}

// Length of the multi-byte white-space sequence at the start of S, or 0.
std::size_t MultiByteWhiteSpace(std::string_view s) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  if (s.size() >= 2 && at(0) == 0xC2) return (at(1) == 0x85 || at(1) == 0xA0) ? 2 : 0;
  if (s.size() < 3) return 0;
  const unsigned a = at(0), b = at(1), c = at(2);
  if (a == 0xE1) return (b == 0x9A && c == 0x80) ? 3 : 0;
  if (a == 0xE3) return (b == 0x80 && c == 0x80) ? 3 : 0;
  if (a != 0xE2) return 0;
  if (b == 0x80) return (c <= 0x8A || c == 0xA8 || c == 0xA9 || c == 0xAF) && c >= 0x80 ? 3 : 0;
  return (b == 0x81 && c == 0x9F) ? 3 : 0;
}

}  // namespace

std::size_t WhiteSpaceAt(std::string_view bytes, std::size_t position) {
  const auto byte = static_cast<unsigned char>(bytes[position]);
  if (byte < 0x80) return IsAsciiWhiteSpace(byte) ? 1 : 0;
  return MultiByteWhiteSpace(bytes.substr(position, 3));
}

std::size_t WhiteSpaceBefore(std::string_view bytes, std::size_t end) {
  const auto byte = static_cast<unsigned char>(bytes[end - 1]);
  if (byte < 0x80) return IsAsciiWhiteSpace(byte) ? 1 : 0;
  for (std::size_t length = 2; length <= 3 && length <= end; ++length) {
    // The match must fill the whole slice: in C2 A0 80 the first two bytes match, but they stop
    // short of END, so the result is 0.
    if (MultiByteWhiteSpace(bytes.substr(end - length, length)) == length) return length;
  }
  return 0;
}

}  // namespace multisum::digest
