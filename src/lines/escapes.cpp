/*
 * Escapes names and reads them back, both ways through kEscapePairs, so that the two directions
 * agree. UnescapeName builds the name while IsEscapedName only checks it, and both refuse a
 * trailing backslash or an unknown letter.
 */
#include "lines/escapes.hpp"

namespace multisum::lines {
namespace {

// The pair whose escape letter is LETTER; null for a letter of none.
const EscapePair* PairOfLetter(char letter) {
  for (const EscapePair& pair : kEscapePairs) {
    if (pair.letter == letter) return &pair;
  }
  return nullptr;
}

}  // namespace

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

// NAME is cleared first, so ESCAPED_NAME must not be a view of it. On false it keeps the part
// decoded before the fault.
bool UnescapeName(std::string_view escaped_name, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i < escaped_name.size(); ++i) {
    if (escaped_name[i] != '\\') {
      name += escaped_name[i];
      continue;
    }
    if (++i == escaped_name.size()) return false;
    const EscapePair* pair = PairOfLetter(escaped_name[i]);
    if (pair == nullptr) return false;
    name += pair->byte;
  }
  return true;
}

bool IsEscapedName(std::string_view escaped_name) {
  // Stepping by two passes the whole pair, so the second backslash of an escaped backslash does
  // not start another.
  for (std::size_t i = escaped_name.find('\\'); i != std::string_view::npos;
       i = escaped_name.find('\\', i + 2)) {
    if (i + 1 == escaped_name.size() || PairOfLetter(escaped_name[i + 1]) == nullptr) {
      return false;
    }
  }
  return true;
}

}  // namespace multisum::lines
