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
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/retry_on_interrupt.hpp"

namespace multisum::os {
namespace {

constexpr std::array<int, 3> kEndingSignals = {SIGINT, SIGTERM, SIGHUP};

// The entry the handler removes: written only while the signals are
// blocked or not yet handled, read only by the handler.
int removal_directory = -1;
char removal_name[NAME_MAX + 1];
std::array<struct sigaction, kEndingSignals.size()> previous_actions;
bool removing = false;

// Async-signal-safe: unlink, then the signal again under its former
// handling, which ends the process as it would have ended without ours.
void RemoveAndEnd(int signal_number) {
  unlinkat(removal_directory, removal_name, 0);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    if (kEndingSignals[i] == signal_number) sigaction(signal_number, &previous_actions[i], nullptr);
  }
  raise(signal_number);
}

void BlockEndingSignals(int how, sigset_t& previous) {
  sigset_t set;
  sigemptyset(&set);
  for (int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  pthread_sigmask(how, &set, &previous);
}

}  // namespace

bool Rewind(int fd) { return lseek(fd, 0, SEEK_SET) == 0; }

bool LockExclusive(int fd, const std::function<void()>& tell) {
  // Asked for without waiting, a hundredth of a second apart, so that a
  // lock given back soon is taken soon, and the wait is told once only
  // when it lasts.
  constexpr long kPause = 10'000'000;
  constexpr int kTries = 100;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (RetryOnInterrupt([&] { return flock(fd, LOCK_EX | LOCK_NB); }) == 0) return true;
    if (errno != EWOULDBLOCK) return false;
    const timespec pause{0, kPause};
    nanosleep(&pause, nullptr);
  }
  if (tell) tell();
  return RetryOnInterrupt([&] { return flock(fd, LOCK_EX); }) == 0;
}

FileDescriptor CreateExclusiveAt(int directory, const std::string& name) {
  return FileDescriptor(RetryOnInterrupt([&] {
    return openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }));
}

bool SyncFile(int fd) { return RetryOnInterrupt([&] { return fsync(fd); }) == 0; }

bool ChangeMode(int fd, mode_t mode) {
  return RetryOnInterrupt([&] { return fchmod(fd, mode); }) == 0;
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

void RemoveOnSignal(int directory, const std::string& name) {
  if (name.size() >= sizeof removal_name) return;
  sigset_t previous;
  BlockEndingSignals(SIG_BLOCK, previous);
  removal_directory = directory;
  std::memcpy(removal_name, name.c_str(), name.size() + 1);
  if (!removing) {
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
    removing = true;
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void StopRemovingOnSignal() {
  if (!removing) return;
  sigset_t previous;
  BlockEndingSignals(SIG_BLOCK, previous);
  for (std::size_t i = 0; i < kEndingSignals.size(); ++i) {
    sigaction(kEndingSignals[i], &previous_actions[i], nullptr);
  }
  removing = false;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace multisum::os
