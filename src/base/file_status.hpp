// What a file's status tells of its content without reading it: its size,
// the times it was last written and last changed in any way, and which file
// it is. A state beside a list keeps these to know whether a file may have
// changed since its content was last found equal to the list.
#pragma once

#include <sys/stat.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace multisum::os {

// A time as the file system keeps it: seconds since the epoch (negative
// before it) and nanoseconds into that second, 0 to 999,999,999.
struct Timestamp {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  auto operator<=>(const Timestamp&) const = default;
};

struct FileStatus {
  std::uint64_t size = 0;
  Timestamp modified;  // st_mtim: the content was last written
  Timestamp changed;   // st_ctim: the content or the status was last changed
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStatus&) const = default;
};

// The fields of STATUS that FileStatus keeps.
FileStatus StatusFields(const struct stat& status);

// The status of the file PATH names, through its symbolic links, as a digest
// of PATH would read it; none when it cannot be taken.
std::optional<FileStatus> StatusOfName(const std::string& path);

// The coarsest step of time that TIME is a whole multiple of, among the
// steps file systems keep: a power of ten from 1 ns to 1 s, or 2 s. A time
// from a file system of coarser resolution is always such a multiple; a
// fine one may look coarse by chance, which only makes the rule stricter.
std::int64_t ResolutionOf(Timestamp time);

// TIME floored to a multiple of STEP nanoseconds.
Timestamp FloorTo(Timestamp time, std::int64_t step);

// Whether FILE_TIME lies before the tick of READING, both taken at the
// coarser resolution of the two.
bool OlderThanReading(Timestamp file_time, Timestamp reading);

// The time on the clock that the kernel stamps file times with: a write
// that starts after this call is given a modification and a change time no
// earlier than it. Read in user space where the system maps its clocks.
Timestamp FileClockNow();

}  // namespace multisum::os
