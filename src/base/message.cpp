#include "base/message.hpp"

#include <algorithm>
#include <array>

namespace multisum {
namespace {

// "NAME: " in place, so that an end for lack of memory can still say it.
// Written once at start-up, before any other thread exists, and only read
// after.
struct Prefix {
  std::array<char, kLongestMessageName + 2> bytes{};
  std::size_t size = 0;

  constexpr void Set(std::string_view name) {
    if (name.empty()) name = kProgramName;
    name = name.substr(0, kLongestMessageName);
    auto end = std::copy(name.begin(), name.end(), bytes.begin());
    *end++ = ':';
    *end++ = ' ';
    size = static_cast<std::size_t>(end - bytes.begin());
  }
};

// Constant-initialised, so that it holds "multisum: " before any code runs.
constinit Prefix prefix = [] {
  Prefix initial;
  initial.Set({});
  return initial;
}();

}  // namespace

void SetMessageName(std::string_view name) { prefix.Set(name); }

std::string_view MessagePrefix() { return {prefix.bytes.data(), prefix.size}; }

std::string Message(std::string_view subject, std::string_view text) {
  std::string message = WithMessagePrefix(subject);
  message.append(": ").append(text).append("\n");
  return message;
}

std::string WithMessagePrefix(std::string_view text) {
  std::string message(MessagePrefix());
  message.append(text);
  return message;
}

}  // namespace multisum
