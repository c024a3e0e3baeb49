// Repeating a system call that a signal interrupted, for every file of the
// system-call layer.
#pragma once

#include <cerrno>

#include "base/interruption.hpp"

namespace multisum::os {

// Repeats CALL while it fails with EINTR and returns its first other result.
template <typename Call>
auto RetryOnInterrupt(Call call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// RetryOnInterrupt for a call that may block for good (a read of a pipe,
// the open of a FIFO): on a thread whose stop is set it is not made, or not
// repeated, and fails with EINTR (see HeedStop).
template <typename Call>
auto RetryUnlessStopped(Call call) {
  for (;;) {
    if (StopRequested()) {
      errno = EINTR;
      return decltype(call())(-1);
    }
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

}  // namespace multisum::os
