/*
 * Converts bytes to padded base64 and back, passing three bytes at a time through a 24-bit group
 * that splits into four characters. Encoding indexes the alphabet, and decoding looks characters
 * up in its inverse table, built at compile time. The decoder gets the byte count from its caller,
 * so it settles length and padding before it reads a character.
 */
#include "lines/base64.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

namespace multisum::lines {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kNotInAlphabet = 0xff;

constexpr std::array<std::uint8_t, 256> MakeValues() {
  std::array<std::uint8_t, 256> values{};
  values.fill(kNotInAlphabet);
  // Stopping at 64 leaves the string's closing NUL marked as outside the alphabet, like '='.
  for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = i;
  return values;
}

constexpr std::array<std::uint8_t, 256> kValues = MakeValues();

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string text;
  text.reserve(Base64Length(bytes.size()));
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // COUNT bytes need COUNT + 1 characters, so a final single byte gives two and then "==".
      text += i <= count ? kAlphabet[(group >> (18 - 6 * i)) & 0x3f] : '=';
    }
  }
  return text;
}

std::optional<std::string> DecodeBase64(std::string_view text, std::size_t size) {
  if (text.size() != Base64Length(size)) return std::nullopt;
  // 32 bytes leave 2 over and need one '='; 48 leave none, and the outer remainder turns 3 into 0.
  const std::size_t padding = (3 - size % 3) % 3;
  std::string bytes;
  bytes.reserve(size + padding);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    const bool last = at + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const auto character = static_cast<unsigned char>(text[at + i]);
      if (last && i >= 4 - padding) {
        if (character != '=') return std::nullopt;
        group <<= 6;
        continue;
      }
      const std::uint8_t value = kValues[character];
      if (value == kNotInAlphabet) return std::nullopt;
      group = (group << 6) | value;
    }
    for (std::size_t i = 0; i < 3; ++i) bytes += static_cast<char>((group >> (16 - 8 * i)) & 0xff);
  }
  // The padded bytes decode to zero bits, or the text was not the one
  // EncodeBase64 makes.
  for (std::size_t i = size; i < bytes.size(); ++i) {
    // For one byte "QQ==" passes, but "QR==" leaves 0x10 in the second byte.
    if (bytes[i] != '\0') return std::nullopt;
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace multisum::lines
