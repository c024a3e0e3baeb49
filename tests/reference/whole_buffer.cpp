#include "reference/whole_buffer.hpp"

#include <stdexcept>

#include "base/utf8.hpp"

namespace multisum::digest {
namespace {

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character that ends just before BYTES[END]; END > 0. It is the
// well-formed sequence that ends exactly there, if there is one, otherwise
// the single byte before END.
utf8::Character DecodeBackward(std::string_view bytes, std::size_t end) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  if (p[end - 1] < 0x80) return {p[end - 1], 1, true};
  // At most one well-formed sequence can end at END: its lead byte is the
  // only non-continuation byte among the last four.
  for (std::size_t length = 2; length <= 4 && length <= end; ++length) {
    const std::size_t start = end - length;
    if (IsContinuation(p[start])) continue;
    utf8::Character character = utf8::DecodeForward(bytes.substr(0, end), start);
    if (character.valid && character.length == length) return character;
    break;
  }
  return {0xFFFD, 1, false};
}

}  // namespace

std::string DigestTextOf(const DigestRow& row, std::string_view bytes) {
  DigestContext context(row);
  context.Write(bytes);
  return RenderDigestText(context.Finish());
}

std::string StrHash(std::string_view command, std::string_view bytes) {
  const DigestRow* row = FindCommand(command);
  if (row == nullptr) throw std::invalid_argument("no such command");
  return DigestTextOf(*row, bytes);
}

bool IsWhiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view TrimWhiteSpace(std::string_view bytes) {
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    const utf8::Character character = utf8::DecodeForward(bytes, begin);
    if (!character.valid || !IsWhiteSpace(character.code_point)) break;
    begin += character.length;
  }
  std::size_t end = bytes.size();
  while (end > begin) {
    const utf8::Character character = DecodeBackward(bytes, end);
    if (!character.valid || !IsWhiteSpace(character.code_point)) break;
    end -= character.length;
  }
  return bytes.substr(begin, end - begin);
}

}  // namespace multisum::digest
