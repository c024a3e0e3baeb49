// The exit statuses of the program, other than 0 for a run that did what it
// was asked.
#pragma once

namespace multisum {

// A verification or an audit failed, or the run could not go on (standard
// output refused a line, memory or a digest library was lacking).
inline constexpr int kStatusFailure = 1;

// The command line was malformed.
inline constexpr int kStatusBadCommandLine = 2;

}  // namespace multisum
