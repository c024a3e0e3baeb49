// What a mode leaves behind for the command line to end with.
#pragma once

#include "base/exit_status.hpp"
#include "base/os.hpp"

namespace multisum::run {

// The exit status of a run that found something wrong: a file that did not
// verify, a name that gave nothing, a list that could not be read.
using multisum::kStatusFailure;

// The exit status of a mode, unless a result line could not be written,
// which ends the run with its own.
struct Outcome {
  int status = 0;
  os::WriteOutcome written;
};

}  // namespace multisum::run
