// The messages the program writes to standard error, each begun with the
// program's name, whichever command name it runs under.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace multisum {

// What begins every message.
inline constexpr std::string_view kMessagePrefix = "multisum: ";

// How a message names standard input as its subject.
inline constexpr std::string_view kStandardInputSubject = "standard input";

// "multisum: SUBJECT: TEXT" and a line end: a whole message line.
std::string Message(std::string_view subject, std::string_view text);

// "multisum: TEXT", with no line end, for a caller that adds one.
std::string WithMessagePrefix(std::string_view text);

// "multisum: TEXT", made at compile time, for the ends of the run that may
// not allocate.
template <std::size_t N>
constexpr std::array<char, kMessagePrefix.size() + N - 1> FixedMessage(const char (&text)[N]) {
  std::array<char, kMessagePrefix.size() + N - 1> message{};
  std::copy(kMessagePrefix.begin(), kMessagePrefix.end(), message.begin());
  std::copy(text, text + N - 1, message.begin() + kMessagePrefix.size());
  return message;
}

}  // namespace multisum
