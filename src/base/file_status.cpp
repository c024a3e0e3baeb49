#include "base/file_status.hpp"

#include <time.h>

#include "base/os.hpp"

namespace multisum::os {
namespace {

Timestamp FromTimespec(const timespec& time) {
  return {static_cast<std::int64_t>(time.tv_sec), static_cast<std::int32_t>(time.tv_nsec)};
}

}  // namespace

FileStatus StatusFields(const struct stat& status) {
  return {.size = static_cast<std::uint64_t>(status.st_size),
          .modified = FromTimespec(status.st_mtim),
          .changed = FromTimespec(status.st_ctim),
          .device = static_cast<std::uint64_t>(status.st_dev),
          .inode = static_cast<std::uint64_t>(status.st_ino)};
}

std::optional<FileStatus> StatusOfName(const std::string& path) {
  struct stat status {};
  if (!StatusFollowingLinks(path, status)) return std::nullopt;
  return StatusFields(status);
}

Timestamp FileClockNow() {
  timespec now{};
  // Linux stamps file times from its coarse clock, which may lag the fine
  // one by a tick: a time read from the fine clock could be later than the
  // stamp of a write made after it.
#ifdef CLOCK_REALTIME_COARSE
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
#else
  clock_gettime(CLOCK_REALTIME, &now);
#endif
  return FromTimespec(now);
}

}  // namespace multisum::os
