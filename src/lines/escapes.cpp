/*
 * Writes a name in its escaped form and reads it back, both by kEscapePairs, so that unescaping an
 * escaped name gives the same bytes.
 */
#include "lines/escapes.hpp"

namespace multisum::lines {

std::string EscapeName(std::string_view name) {
  std::string escaped;
  escaped.reserve(name.size());
  for (char byte : name) {
    const EscapePair* pair = nullptr;
    for (const EscapePair& candidate : kEscapePairs) {
      if (candidate.byte == byte) pair = &candidate;
    }
    if (pair == nullptr) {
      escaped += byte;
    } else {
      escaped += '\\';
      escaped += pair->letter;
    }
  }
  return escaped;
}

bool UnescapeName(std::string_view escaped_name, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i < escaped_name.size(); ++i) {
    if (escaped_name[i] != '\\') {
      name += escaped_name[i];
      continue;
    }
    // Steps onto the letter, so a pair is consumed together: two backslashes and "n" give a
    // backslash and "n", not a line feed.
    if (++i == escaped_name.size()) return false;
    const EscapePair* pair = nullptr;
    for (const EscapePair& candidate : kEscapePairs) {
      if (candidate.letter == escaped_name[i]) pair = &candidate;
    }
    // NAME then keeps the part decoded so far.
    if (pair == nullptr) return false;
    name += pair->byte;
  }
  return true;
}

}  // namespace multisum::lines
