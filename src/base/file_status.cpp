#include "base/file_status.hpp"

#include <time.h>

#include <algorithm>
#include <array>

#include "base/os.hpp"

namespace multisum::os {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// Coarsest first, so that the first step that divides a time is taken.
constexpr std::array<std::int64_t, 11> kSteps = {
    2 * kSecond, kSecond,   100'000'000, 10'000'000, 1'000'000, 100'000,
    10'000,      1'000,     100,         10,         1,
};

// Floor division that rounds towards minus infinity for negative times.
std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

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

std::int64_t ResolutionOf(Timestamp time) {
  // Most times a file system of fine resolution stamps end in a digit
  // other than 0.
  if (time.nanoseconds % 10 != 0) return 1;
  for (std::int64_t step : kSteps) {
    if (step >= kSecond) {
      if (time.nanoseconds == 0 && time.seconds % (step / kSecond) == 0) return step;
    } else if (time.nanoseconds % step == 0) {
      return step;
    }
  }
  return 1;
}

Timestamp FloorTo(Timestamp time, std::int64_t step) {
  if (step >= kSecond) {
    const std::int64_t seconds_step = step / kSecond;
    return {FloorDivide(time.seconds, seconds_step) * seconds_step, 0};
  }
  return {time.seconds, static_cast<std::int32_t>(time.nanoseconds / step * step)};
}

bool OlderThanReading(Timestamp file_time, Timestamp reading) {
  const std::int64_t step = std::max(ResolutionOf(file_time), ResolutionOf(reading));
  // Times of a fine file system compare as they are, with no division: a
  // reading with a state asks this of every file it reads.
  if (step == 1) return file_time < reading;
  return FloorTo(file_time, step) < FloorTo(reading, step);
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
