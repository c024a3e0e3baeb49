#include "base/replace_calls.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "base/retry_on_interrupt.hpp"

namespace multisum::os {
namespace {

// The signals whose default ends the process, short of SIGKILL and of those
// a fault of the program itself raises: sent by a user, a terminal or a
// job's limits, or raised by a write to a closed pipe (SIGPIPE) or past the
// limit on a file's size (SIGXFSZ).
constexpr std::array<int, 12> kEndingSignals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,
                                                SIGPIPE, SIGXFSZ, SIGXCPU,   SIGALRM,
                                                SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};

// The entries the handler removes. Each place is written by the thread
// that registers, with the ending signals blocked on it; the handler may
// run on another thread at the same moment (SIGPIPE, SIGXFSZ), so it reads
// a place only between two equal even counts of its sequence, which the
// writer makes odd while it writes.
struct Removal {
  std::atomic<unsigned> sequence{0};
  std::atomic<int> directory{-1};  // -1: the place is free
  std::array<std::atomic<char>, NAME_MAX + 1> name{};
};
constexpr std::size_t kRemovals = 64;
std::array<Removal, kRemovals> removals;
std::size_t registered = 0;  // places taken, on the registering thread
std::array<struct sigaction, kEndingSignals.size()> previous_actions;

// Async-signal-safe: each entry registered unlinked, then the signal again
// under its former handling, which ends the process as it would have
// ended without ours.
void RemoveAndEnd(int signal_number) {
  for (Removal& removal : removals) {
    const unsigned before = removal.sequence.load(std::memory_order_acquire);
    if (before % 2 != 0) continue;
    const int directory = removal.directory.load(std::memory_order_relaxed);
    if (directory < 0) continue;
    char name[NAME_MAX + 1];
    for (std::size_t i = 0; i < sizeof name; ++i) {
      name[i] = removal.name[i].load(std::memory_order_relaxed);
    }
    name[NAME_MAX] = '\0';
    std::atomic_thread_fence(std::memory_order_acquire);
    if (removal.sequence.load(std::memory_order_relaxed) == before) unlinkat(directory, name, 0);
  }
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (kEndingSignals[i] == signal_number) sigaction(signal_number, &previous_actions[i], nullptr);
  }
  raise(signal_number);
}

// Writes DIRECTORY and NAME (none: DIRECTORY -1) into the place REMOVAL.
void WriteRemoval(Removal& removal, int directory, const std::string& name) {
  removal.sequence.fetch_add(1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  removal.directory.store(directory, std::memory_order_relaxed);
  for (std::size_t i = 0; i < removal.name.size(); ++i) {
    removal.name[i].store(i < name.size() ? name[i] : '\0', std::memory_order_relaxed);
  }
  removal.sequence.fetch_add(1, std::memory_order_release);
}

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  return set;
}

void BlockEndingSignals(int how, sigset_t& previous) {
  const sigset_t set = EndingSignals();
  pthread_sigmask(how, &set, &previous);
}

// The path through which the system shows the descriptor FD of the process.
std::string OwnDescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// How long a wait for a list's lock goes untold.
constexpr long kLockNotice = 1'000'000'000;  // nanoseconds

#ifdef SIGEV_THREAD_ID
// The signal of the timer that breaks off a wait for a lock: ignored by
// default, so that one sent from outside changes nothing.
constexpr int kLockTimerSignal = SIGURG;

// Set by the timer's signal alone (not by one sent from elsewhere, such as
// the wake-up of a stopped run, which shares the signal).
volatile sig_atomic_t lock_timer_fired = 0;

extern "C" void NoteLockTimer(int, siginfo_t* info, void*) {
  if (info->si_code == SI_TIMER) lock_timer_fired = 1;
}

// A timer that signals the calling thread alone, once, after NANOSECONDS;
// false when the system gives none.
bool StartTimerOfThisThread(timer_t& timer, long nanoseconds) {
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = kLockTimerSignal;
#ifdef sigev_notify_thread_id
  event.sigev_notify_thread_id = gettid();
#else
  event._sigev_un._tid = gettid();
#endif
  if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return false;
  const itimerspec once{{0, 0}, {nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000}};
  if (timer_settime(timer, 0, &once, nullptr) == 0) return true;
  timer_delete(timer);
  return false;
}

// Takes the exclusive lock of FD, waiting at most NANOSECONDS; false with
// ETIMEDOUT once they have passed (at once when no timer can be had), else
// with flock's error. The wait is flock's own, broken off by the timer.
bool LockWithin(int fd, long nanoseconds) {
  struct sigaction action {};
  action.sa_sigaction = NoteLockTimer;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;  // no SA_RESTART: the signal breaks the wait off
  struct sigaction previous {};
  sigaction(kLockTimerSignal, &action, &previous);
  sigset_t timer_signal;
  sigemptyset(&timer_signal);
  sigaddset(&timer_signal, kLockTimerSignal);
  sigset_t mask_before;
  pthread_sigmask(SIG_UNBLOCK, &timer_signal, &mask_before);
  lock_timer_fired = 0;
  timer_t timer{};
  int result = -1;
  int error = ETIMEDOUT;
  if (StartTimerOfThisThread(timer, nanoseconds)) {
    while ((result = flock(fd, LOCK_EX)) != 0 && errno == EINTR && lock_timer_fired == 0) {
    }
    error = lock_timer_fired != 0 ? ETIMEDOUT : errno;
    timer_delete(timer);
  }
  pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  sigaction(kLockTimerSignal, &previous, nullptr);
  errno = error;
  return result == 0;
}
#else
// Where no timer signals a thread of its own: the lock asked for without
// waiting, a hundredth of a second apart, until NANOSECONDS have passed.
bool LockWithin(int fd, long nanoseconds) {
  constexpr long kPause = 10'000'000;
  for (long waited = 0; waited < nanoseconds; waited += kPause) {
    const timespec pause{0, kPause};
    nanosleep(&pause, nullptr);
    if (RetryOnInterrupt([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
  }
  errno = ETIMEDOUT;
  return false;
}
#endif

// The mask of the thread before HoldEndingSignals, and whether they are
// held.
sigset_t mask_before_hold;
bool holding = false;

}  // namespace

bool Rewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0; }

bool LockExclusive(int fd, const std::function<void()>& tell) {
  if (RetryOnInterrupt([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  // Waits in the lock itself, so that a lock given back is taken at once,
  // and tells the wait once when it lasts: the timer breaks the wait off
  // once, and no wake-up comes meanwhile.
  if (LockWithin(fd, kLockNotice)) return true;
  if (errno != ETIMEDOUT) return false;
  if (tell) tell();
  return RetryOnInterrupt([&] { return flock(fd, LOCK_EX); }) == 0;
}

FileDescriptor CreateExclusiveAt(int directory, const std::string& name) {
  return FileDescriptor(RetryOnInterrupt([&] {
    return openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }));
}

FileDescriptor OpenRegularAt(int directory, const std::string& name) {
  // Without blocking, so that a FIFO planted there is refused at once.
  FileDescriptor fd(RetryOnInterrupt([&] {
    return openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }));
  struct stat status {};
  if (!fd.IsOpen()) return fd;
  if (fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return FileDescriptor();
  }
  return fd;
}

FileDescriptor CreateUnnamedAt(int directory) {
#ifdef O_TMPFILE
  return FileDescriptor(RetryOnInterrupt(
      [&] { return openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); }));
#else
  errno = EOPNOTSUPP;
  return FileDescriptor();
#endif
}

bool CanLinkUnnamed(int fd) {
  struct stat status {};
  return lstat(OwnDescriptorPath(fd).c_str(), &status) == 0;
}

bool LinkUnnamedAt(int fd, int directory, const std::string& name) {
  if (RetryOnInterrupt([&] { return linkat(fd, "", directory, name.c_str(), AT_EMPTY_PATH); }) ==
      0) {
    return true;
  }
  if (errno == EEXIST) return false;
  // Without the privilege that an empty path needs, through the record of
  // the process's own descriptors, as the system documents it.
  const std::string own = OwnDescriptorPath(fd);
  return RetryOnInterrupt([&] {
           return linkat(AT_FDCWD, own.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
         }) == 0;
}

bool SyncFile(int fd) { return RetryOnInterrupt([&] { return fsync(fd); }) == 0; }

bool ChangeMode(int fd, mode_t mode) {
  return RetryOnInterrupt([&] { return fchmod(fd, mode); }) == 0;
}

bool ChangeOwner(int fd, uid_t user, gid_t group) {
  return RetryOnInterrupt([&] { return fchown(fd, user, group); }) == 0;
}

mode_t NewFileMode() {
  // The mask can only be read by setting it; it is set back at once.
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

bool RenameAt(int directory, const std::string& from, const std::string& to) {
  return RetryOnInterrupt(
             [&] { return renameat(directory, from.c_str(), directory, to.c_str()); }) == 0;
}

bool RenameWithoutReplacing(int directory, const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (RetryOnInterrupt([&] {
        return renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE);
      }) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) return false;
#endif
  if (RetryOnInterrupt(
          [&] { return linkat(directory, from.c_str(), directory, to.c_str(), 0); }) != 0) {
    return false;
  }
  RemoveAt(directory, from);
  return true;
}

bool SyncDirectory(int directory, int file) {
  const FileDescriptor readable(RetryOnInterrupt(
      [&] { return openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (readable.IsOpen()) return SyncFile(readable.Get());
  return RetryOnInterrupt([&] { return syncfs(file); }) == 0;
}

bool RemoveAt(int directory, const std::string& name) {
  return RetryOnInterrupt([&] { return unlinkat(directory, name.c_str(), 0); }) == 0;
}

bool IsOwnRegularFileAt(int directory, const std::string& name) {
  struct stat status {};
  return RetryOnInterrupt([&] {
           return fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW);
         }) == 0 &&
         S_ISREG(status.st_mode) && status.st_uid == geteuid();
}

int RemoveOnSignal(int directory, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  std::size_t place = 0;
  while (place < kRemovals && removals[place].directory.load(std::memory_order_relaxed) >= 0) {
    ++place;
  }
  if (place == kRemovals) return -1;
  sigset_t previous;
  BlockEndingSignals(SIG_BLOCK, previous);
  WriteRemoval(removals[place], directory, name);
  if (registered++ == 0) {
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    for (int signal_number : kEndingSignals) sigaddset(&action.sa_mask, signal_number);
    // A signal ignored by whoever started the run stays ignored: it was
    // not meant to end it.
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], nullptr, &previous_actions[i]);
      if (previous_actions[i].sa_handler != SIG_IGN) {
        sigaction(kEndingSignals[i], &action, nullptr);
      }
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return static_cast<int>(place);
}

bool HoldEndingSignals() {
  if (holding) return false;
  BlockEndingSignals(SIG_BLOCK, mask_before_hold);
  holding = true;
  return true;
}

bool EndingSignalHeld() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int signal_number : kEndingSignals) {
    struct sigaction action {};
    // One that is ignored would not have ended the run.
    if (sigismember(&pending, signal_number) == 1 && sigaction(signal_number, nullptr, &action) == 0 &&
        action.sa_handler != SIG_IGN) {
      return true;
    }
  }
  return false;
}

void ReleaseEndingSignals() {
  if (!holding) return;
  holding = false;
  pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
}

void StopRemovingOnSignal(int registration) {
  if (registration < 0 || static_cast<std::size_t>(registration) >= kRemovals) return;
  Removal& removal = removals[static_cast<std::size_t>(registration)];
  if (removal.directory.load(std::memory_order_relaxed) < 0) return;
  sigset_t previous;
  BlockEndingSignals(SIG_BLOCK, previous);
  WriteRemoval(removal, -1, {});
  if (--registered == 0) {
    for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
      sigaction(kEndingSignals[i], &previous_actions[i], nullptr);
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

OutsideSignalsSpared::OutsideSignalsSpared() { BlockEndingSignals(SIG_BLOCK, previous_); }

OutsideSignalsSpared::~OutsideSignalsSpared() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

WriteSignalsLetIn::WriteSignalsLetIn() {
  sigset_t raised_by_writes;
  sigemptyset(&raised_by_writes);
  sigaddset(&raised_by_writes, SIGPIPE);
  sigaddset(&raised_by_writes, SIGXFSZ);
  pthread_sigmask(SIG_UNBLOCK, &raised_by_writes, &previous_);
}

WriteSignalsLetIn::~WriteSignalsLetIn() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace multisum::os
