// The value of the option that sets how many files are digested at once.
#pragma once

#include <optional>
#include <string_view>

namespace multisum::cli {

// The most jobs a run takes: well beyond any processor count that a run of
// this program could use, low enough that the threads and their window stay
// small.
inline constexpr unsigned kMostJobs = 1024;

// TEXT as a job count: decimal digits only, 0 to kMostJobs, 0 standing for
// one job per usable processor (which the caller asks the system for). None
// for anything else: empty, signed, spaced, not a number, too large.
std::optional<unsigned> ParseJobCount(std::string_view text);

}  // namespace multisum::cli
