#include "base/message.hpp"

namespace multisum {

std::string Message(std::string_view subject, std::string_view text) {
  std::string message = WithMessagePrefix(subject);
  message.append(": ").append(text).append("\n");
  return message;
}

std::string WithMessagePrefix(std::string_view text) {
  std::string message(kMessagePrefix);
  message.append(text);
  return message;
}

}  // namespace multisum
