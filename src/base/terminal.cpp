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
#include <cstdlib>
#include <cstring>

#include "base/message.hpp"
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
std::atomic<bool> continued{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Whether a TerminalSignals lives: the state above, like the dispositions,
// is the process's, so a second owner would take both from the first.
std::atomic<bool> owned{false};

// Signals that end the process, and those that stop it until SIGCONT.
constexpr std::array<int, 8> kHandledSignals = {SIGHUP,  SIGINT,  SIGTERM, SIGQUIT,
                                                SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU};
std::array<struct sigaction, kHandledSignals.size()> previous_handled{};
bool handled_installed[kHandledSignals.size()] = {};
struct sigaction previous_resize {};

bool Stops(int signal_number) {
  return signal_number == SIGTSTP || signal_number == SIGTTIN || signal_number == SIGTTOU;
}

void SetDisposition(int signal_number, void (*handler)(int));

// Wipes the line if one is shown; whether one was.
bool ClearShownLine() {
  if (!line_shown.exchange(false)) return false;
  while (write(clear_fd, clear_bytes.data(), clear_size) < 0 && errno == EINTR) {
  }
  return true;
}

// Clears the line, then lets the signal do what it would have done. Ending
// signals: the default disposition is back and the signal, blocked while
// this runs, is delivered again as soon as the handler returns. Stopping
// signals: under the default disposition and unblocked, it stops the
// process right here; once SIGCONT lets it go on, the handler is put back
// and the line is owed a redraw, which the next draw makes at once.
extern "C" void ClearAndAct(int signal_number) {
  const int saved_errno = errno;
  const bool was_shown = ClearShownLine();
  SetDisposition(signal_number, SIG_DFL);
  if (!Stops(signal_number)) {
    raise(signal_number);
    errno = saved_errno;
    return;
  }
  sigset_t this_signal;
  sigemptyset(&this_signal);
  sigaddset(&this_signal, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &this_signal, nullptr);
  raise(signal_number);
  SetDisposition(signal_number, ClearAndAct);
  if (was_shown) continued.store(true);
  errno = saved_errno;
}

extern "C" void NoteResize(int) { resized.store(true); }

struct sigaction HandlerAction(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return action;
}

void SetDisposition(int signal_number, void (*handler)(int)) {
  const struct sigaction action = HandlerAction(handler);
  sigaction(signal_number, &action, nullptr);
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
  if (owned.exchange(true)) {
    const FixedMessage message("a second TerminalSignals while one lives\n");
    static_cast<void>(WriteLine(STDERR_FILENO, message.Text()));
    std::abort();
  }
  clear_fd = fd;
  clear_size = std::min(clear.size(), clear_bytes.size() - 1);
  std::memcpy(clear_bytes.data(), clear.data(), clear_size);
  line_shown.store(false);
  resized.store(false);
  continued.store(false);
  const struct sigaction clearing = HandlerAction(ClearAndAct);
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    // Asked first, so that a signal the caller of the program ignores is
    // never caught, not even for an instant.
    if (sigaction(kHandledSignals[i], nullptr, &previous_handled[i]) != 0 ||
        previous_handled[i].sa_handler == SIG_IGN) {
      continue;
    }
    handled_installed[i] = sigaction(kHandledSignals[i], &clearing, nullptr) == 0;
  }
  const struct sigaction resize = HandlerAction(NoteResize);
  sigaction(SIGWINCH, &resize, &previous_resize);
}

TerminalSignals::~TerminalSignals() {
  sigaction(SIGWINCH, &previous_resize, nullptr);
  for (std::size_t i = 0; i < kHandledSignals.size(); ++i) {
    if (handled_installed[i]) sigaction(kHandledSignals[i], &previous_handled[i], nullptr);
    handled_installed[i] = false;
  }
  line_shown.store(false);
  owned.store(false);
}

void TerminalSignals::SetLineShown(bool shown) { line_shown.store(shown); }

bool TerminalSignals::TakeResize() { return resized.exchange(false); }

bool TerminalSignals::Continued() const { return continued.load(std::memory_order_relaxed); }

bool TerminalSignals::TakeContinued() { return continued.exchange(false); }

}  // namespace multisum::os
