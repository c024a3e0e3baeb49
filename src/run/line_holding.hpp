// When the result lines of a run may wait to go out together: one write
// for many lines instead of one per line, which on small files is a fifth
// of the system calls. Only where nobody takes the lines as they come, and
// never for long, so that a run that is stopped loses little of its work.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>

namespace multisum::run {

class LineHolding {
 public:
  // Lines held are written once they fill this many bytes.
  static constexpr std::size_t kHeldBytes = 64 * 1024;
  // Lines held this long go out as the next file ends, so that a line
  // waits at most this and the file after it.
  static constexpr std::chrono::milliseconds kLongestHold{10};

  // Whether lines written to FD may be held: not when FD is a terminal, a
  // pipe or a socket, whose reader may wait for each line as it is done;
  // another program may even wait for a line before it feeds a FIFO among
  // the names, whose opening would then wait for ever. A regular file or
  // the null device has no such reader.
  static bool AllowedFor(int fd);

  // The narrower rule for lines held for speed alone (several jobs): FD is
  // a regular file or the null device, where no reader waits and no write
  // is refused for lack of room on a device (a full one, say) that a run
  // means to stop at once.
  static bool HarmlessFor(int fd);

  // Holding where ALLOWED, else never.
  explicit LineHolding(bool allowed) : allowed_(allowed) {}

  // Whether lines of HELD bytes, held since the first call that saw them,
  // may wait for more: while they fill less than kHeldBytes and the first
  // of them came less than kLongestHold ago. Asked as each file ends.
  bool MayWait(std::size_t held);
  // The lines held went out.
  void Released() { held_since_.reset(); }

 private:
  bool allowed_;
  std::optional<std::chrono::steady_clock::time_point> held_since_;
};

}  // namespace multisum::run
