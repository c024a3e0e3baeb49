/*
 * Decides from a descriptor's status whether lines may be held, and by a steady clock, started at
 * the first call that finds bytes held, for how long.
 */
#include "run/line_holding.hpp"

#include <sys/stat.h>

#include "base/os.hpp"
#include "base/terminal.hpp"

namespace multisum::run {

bool LineHolding::AllowedFor(int fd) {
  struct stat status {};
  if (!os::StatusOfOpenFile(fd, status)) return false;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return false;
  return !os::IsTerminal(fd);
}

bool LineHolding::HarmlessFor(int fd) {
  struct stat status {};
  if (!os::OpenForWriting(fd) || !os::StatusOfOpenFile(fd, status)) return false;
  if (S_ISREG(status.st_mode)) return true;
  struct stat null_device {};
  // Compares device numbers, not paths, so another node of the null device passes too.
  return S_ISCHR(status.st_mode) && os::StatusFollowingLinks("/dev/null", null_device) &&
         S_ISCHR(null_device.st_mode) && status.st_rdev == null_device.st_rdev;
}

bool LineHolding::MayWait(std::size_t held) {
  if (!allowed_ || held >= kHeldBytes) return false;
  // Returns before the clock starts, which only held bytes may do.
  if (held == 0) return true;
  const auto now = std::chrono::steady_clock::now();
  if (!held_since_) held_since_ = now;
  return now - *held_since_ < kLongestHold;
}

}  // namespace multisum::run
