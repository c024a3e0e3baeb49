#pragma once

#include "base/os.hpp"

namespace multisum::cli {

// Prints "multisum X.Y.Z" on a line of its own and returns how that went.
os::WriteOutcome PrintVersion();

}  // namespace multisum::cli
