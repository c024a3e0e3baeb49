#pragma once

#include <string>
#include <vector>

namespace multisum::cli {

// Runs the whole program on ARGUMENTS (argument zero first, possibly none)
// and returns the exit status: 0 when the run did what it was asked,
// otherwise one of base/exit_status.hpp (a bad command line; a mode that
// found something wrong, or a run that could not go on).
int RunProgram(const std::vector<std::string>& arguments);

}  // namespace multisum::cli
