// The exit statuses of the program, other than 0 for a run that did what it
// was asked.
#pragma once

namespace multisum {

// A mode found something wrong (a file that did not verify, an audit that
// found a change, a list or a names file that could not be read), or the
// run could not go on (standard output refused a line, memory or a digest
// library was lacking).
inline constexpr int kStatusFailure = 1;

// The command line was malformed.
inline constexpr int kStatusBadCommandLine = 2;

// An audit found a file CORRUPT: other bytes under the size and the
// modification time of its last good reading. It wins over every other
// finding of the audit, so that a job can tell rot from everything else.
inline constexpr int kStatusCorrupt = 3;

}  // namespace multisum
