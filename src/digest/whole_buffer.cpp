/*
 * Computes digest texts and trims white space over a buffer that is in memory as one piece.
 * StrHash finds the row and leaves the rest to DigestTextOf; neither trims, so a caller that wants
 * trimmed input calls TrimWhiteSpace first.
 */
#include "digest/whole_buffer.hpp"

#include <stdexcept>

#include "base/utf8.hpp"
#include "digest/white_space.hpp"

namespace multisum::digest {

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

std::string_view TrimWhiteSpace(std::string_view bytes) {
  std::size_t begin = 0;
  while (begin < bytes.size()) {
    const utf8::Character character = utf8::DecodeForward(bytes, begin);
    // An invalid sequence ends the trimming just as a visible character does.
    if (!character.valid || !IsWhiteSpace(character.code_point)) break;
    begin += character.length;
  }
  std::size_t end = bytes.size();
  // Stopping at BEGIN makes input of white space alone give an empty view.
  while (end > begin) {
    const utf8::Character character = utf8::DecodeBackward(bytes, end);
    if (!character.valid || !IsWhiteSpace(character.code_point)) break;
    end -= character.length;
  }
  return bytes.substr(begin, end - begin);
}

}  // namespace multisum::digest
