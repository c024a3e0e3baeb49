#include "base/terminal.hpp"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/os.hpp"
#include "base/retry_on_interrupt.hpp"

namespace multisum::os {
namespace {

// What the handlers read. Plain static storage, set before any handler is
// installed, and lock-free atomics: nothing else is safe inside a handler.
int clear_fd = -1;
std::array<char, 16> clear_bytes{};
std::size_t clear_size = 0;
std::atomic<bool> line_shown{false};
std::atomic<bool> resized{false};
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr std::array<int, 4> kEndingSignals = {SIGINT, SIGTERM, SIGQUIT, SIGPIPE};
std::array<struct sigaction, kEndingSignals.size()> previous_ending{};
bool ending_installed[kEndingSignals.size()] = {};
struct sigaction previous_resize {};

// Clears the line, then lets the signal end the process as it would have:
// the default disposition is back and the signal, blocked while this runs,
// is delivered again as soon as the handler returns.
extern "C" void ClearAndEnd(int signal_number) {
  if (line_shown.load()) {
    while (write(clear_fd, clear_bytes.data(), clear_size) < 0 && errno == EINTR) {
    }
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  raise(signal_number);
}

extern "C" void NoteResize(int) { resized.store(true); }

struct sigaction HandlerAction(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return action;
}

}  // namespace

bool IsTerminal(int fd) { return isatty(fd) == 1; }

bool ReadsWholeLines(int fd) {
  struct termios settings {};
  return RetryOnInterrupt([&] { return tcgetattr(fd, &settings); }) == 0 &&
         (settings.c_lflag & ICANON) != 0;
}

bool SameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return IsTerminal(a) && IsTerminal(b) && StatusOfOpenFile(a, first) &&
         StatusOfOpenFile(b, second) && first.st_rdev == second.st_rdev;
}

std::size_t TerminalColumns(int fd) {
  winsize size{};
  if (RetryOnInterrupt([&] { return ioctl(fd, TIOCGWINSZ, &size); }) != 0) return 0;
  return size.ws_col;
}

std::int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

TerminalSignals::TerminalSignals(int fd, std::string_view clear) {
  clear_fd = fd;
  clear_size = std::min(clear.size(), clear_bytes.size() - 1);
  std::memcpy(clear_bytes.data(), clear.data(), clear_size);
  line_shown.store(false);
  resized.store(false);
  const struct sigaction ending = HandlerAction(ClearAndEnd);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    // Asked first, so that a signal the caller of the program ignores is
    // never caught, not even for an instant.
    if (sigaction(kEndingSignals[i], nullptr, &previous_ending[i]) != 0 ||
        previous_ending[i].sa_handler == SIG_IGN) {
      continue;
    }
    ending_installed[i] = sigaction(kEndingSignals[i], &ending, nullptr) == 0;
  }
  const struct sigaction resize = HandlerAction(NoteResize);
  sigaction(SIGWINCH, &resize, &previous_resize);
}

TerminalSignals::~TerminalSignals() {
  sigaction(SIGWINCH, &previous_resize, nullptr);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (ending_installed[i]) sigaction(kEndingSignals[i], &previous_ending[i], nullptr);
    ending_installed[i] = false;
  }
  line_shown.store(false);
}

void TerminalSignals::SetLineShown(bool shown) { line_shown.store(shown); }

bool TerminalSignals::TakeResize() { return resized.exchange(false); }

}  // namespace multisum::os
