// The escaping that lets one line of a checksum list carry any file name:
// each byte that would break the line or be taken for an escape, written
// as a backslash and a letter. Written by checksum_line.cpp, read back by
// list_line.cpp, from this one table.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace multisum::lines {

struct EscapePair {
  char byte;    // in the name
  char letter;  // after the backslash in the line
};

inline constexpr std::array<EscapePair, 3> kEscapePairs = {{
    {'\\', '\\'},
    {'\n', 'n'},
    {'\r', 'r'},
}};

// The bytes that kEscapePairs escapes, in its order, for searching a name.
inline constexpr std::array<char, kEscapePairs.size()> kEscapedByteArray = [] {
  std::array<char, kEscapePairs.size()> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = kEscapePairs[i].byte;
  return bytes;
}();
inline constexpr std::string_view kEscapedBytes(kEscapedByteArray.data(),
                                                kEscapedByteArray.size());

// Whether NAME holds a byte that kEscapePairs escapes: each byte compared
// with the few there are, which costs less than a search for a set.
constexpr bool HoldsEscapedByte(std::string_view name) {
  for (char byte : name) {
    for (const EscapePair& pair : kEscapePairs) {
      if (byte == pair.byte) return true;
    }
  }
  return false;
}

// The blanks that separate the fields of a line.
inline constexpr std::string_view kBlanks = " \t";

// Compared with each blank in turn rather than searched for, as it is asked
// of nearly every byte a list reader passes over.
constexpr bool IsBlank(char byte) {
  for (char blank : kBlanks) {
    if (byte == blank) return true;
  }
  return false;
}

// NAME with each byte of kEscapePairs written as a backslash and its letter.
std::string EscapeName(std::string_view name);

// Sets NAME, reusing its room, to the name that ESCAPED_NAME stands for;
// false at an unknown escape or a backslash at the end.
bool UnescapeName(std::string_view escaped_name, std::string& name);

// Whether ESCAPED_NAME stands for a name, as UnescapeName would find,
// without making it.
bool IsEscapedName(std::string_view escaped_name);

}  // namespace multisum::lines
