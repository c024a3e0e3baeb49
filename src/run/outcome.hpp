// What a mode leaves behind for the command line to end with.
#pragma once

#include "base/os.hpp"

namespace multisum::run {

// The exit status of a mode, unless a result line could not be written,
// which ends the run with its own.
struct Outcome {
  int status = 0;
  os::WriteOutcome written;
};

}  // namespace multisum::run
