#pragma once

#include <string>
#include <vector>

namespace multisum::cli {

// Runs the whole program on ARGUMENTS (argument zero first, possibly none)
// and returns the exit status: 0; 2 for a bad command line; 1 when a
// verification failed or the run could not go on (standard output refused
// a line).
int RunProgram(const std::vector<std::string>& arguments);

}  // namespace multisum::cli
