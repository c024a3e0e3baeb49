// Repeating a system call that a signal interrupted, for every file of the
// system-call layer.
#pragma once

#include <cerrno>

namespace multisum::os {

// Repeats CALL while it fails with EINTR and returns its first other result.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace multisum::os
