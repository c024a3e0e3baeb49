// The messages the program writes to standard error, each begun with the
// command name the program runs as.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace multisum {

// The name messages begin with when the program runs under no name of its
// own.
inline constexpr std::string_view kProgramName = "multisum";

// The longest name a message begins with: the longest file name the system
// allows, which is the longest a command name derived from one can be.
inline constexpr std::size_t kLongestMessageName = 255;

// Makes every later message begin with "NAME: ", or "multisum: " when NAME
// is empty; a longer NAME is cut to kLongestMessageName bytes. Called once
// at start-up, before any other thread starts: from then on the prefix is
// only read, by any thread, without a lock.
void SetMessageName(std::string_view name);

// What begins every message: "NAME: " as set, "multisum: " until then.
// Reading it allocates nothing.
std::string_view MessagePrefix();

// How a message names standard input as its subject.
inline constexpr std::string_view kStandardInputSubject = "standard input";

// "NAME: SUBJECT: TEXT" and a line end: a whole message line.
std::string Message(std::string_view subject, std::string_view text);

// "NAME: TEXT", with no line end, for a caller that adds one.
std::string WithMessagePrefix(std::string_view text);

// "NAME: TEXT" made in a buffer of its own, for the ends of the run that may
// not allocate.
template <std::size_t N>
class FixedMessage {
 public:
  explicit FixedMessage(const char (&text)[N]) {
    const std::string_view prefix = MessagePrefix();
    auto end = std::copy(prefix.begin(), prefix.end(), bytes_.begin());
    end = std::copy(text, text + N - 1, end);
    size_ = static_cast<std::size_t>(end - bytes_.begin());
  }

  std::string_view Text() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, kLongestMessageName + 2 + N - 1> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace multisum
