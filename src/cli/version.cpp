/*
 * Writes the version line to standard output and returns the outcome.
 */
#include "cli/version.hpp"

#include <unistd.h>

#include "cli/version_line.hpp"

namespace multisum::cli {

os::WriteOutcome PrintVersion() { return os::WriteLine(STDOUT_FILENO, kVersionLine); }

}  // namespace multisum::cli
