/*
 * Answers questions about a running child by reading its entries under /proc as text. State
 * underlies the checks on waiting calls and lets OpenWriter give up once the child has ended;
 * WaitFor is the polling loop beneath OpenWriter. Nothing is kept between calls, so each answer is
 * a snapshot the child may already have left.
 */
#include "support/child_watch.hpp"

#include <fcntl.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

std::string ProcFile(pid_t pid, const char* name) {
  return ReadWholeFile("/proc/" + std::to_string(pid) + "/" + name);
}

}  // namespace

bool Catches(pid_t pid, int signal_number) {
  const std::string status = ProcFile(pid, "status");
  const std::size_t field = status.find("SigCgt:");
  if (field == std::string::npos) return false;
  // Bit n-1 stands for signal n: SIGINT, 2, is caught when the hexadecimal mask has 2 set.
  const unsigned long long mask = std::stoull(status.substr(field + 7), nullptr, 16);
  return (mask >> (signal_number - 1)) & 1;
}

char State(pid_t pid) {
  const std::string stat = ProcFile(pid, "stat");
  // The name may itself hold ")", so the last one counts: "7 (a) b) S 1" gives 'S'.
  const std::size_t name_end = stat.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? 'Z' : stat[name_end + 2];
}

long WaitingCall(pid_t pid) {
  if (State(pid) != 'S') return -1;
  const std::string call = ProcFile(pid, "syscall");
  // A process not blocked in a call shows "running" or "-1" here, not a call number.
  if (call.empty() || call[0] < '0' || call[0] > '9') return -1;
  return std::stol(call);
}

long VoluntarySwitches(pid_t pid) {
  const std::string status = ProcFile(pid, "status");
  const char* const field = "voluntary_ctxt_switches:";
  // The nonvoluntary field contains this text too, but the kernel prints it later.
  const std::size_t at = status.find(field);
  return at == std::string::npos ? -1 : std::stol(status.substr(at + std::strlen(field)));
}

bool SomeThreadWaitsIn(pid_t pid, long call) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    const std::string thread = task.path().filename().string();
    if (State(static_cast<pid_t>(std::stol(thread))) != 'S') continue;
    const std::string waits = ReadWholeFile(task.path().string() + "/syscall");
    if (!waits.empty() && waits[0] >= '0' && waits[0] <= '9' && std::stol(waits) == call) {
      return true;
    }
  }
  return false;
}

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return true;
}

int OpenWriter(pid_t pid, const std::string& path) {
  int fd = -1;
  WaitFor([&] {
    // Without a reader, a non-blocking open for writing fails with ENXIO instead of waiting, so it
    // is retried.
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 || State(pid) == 'Z';
  });
  // Clears O_NONBLOCK, so that the caller's writes wait for room in the pipe.
  if (fd >= 0) fcntl(fd, F_SETFL, 0);
  return fd;
}

}  // namespace multisum::test
