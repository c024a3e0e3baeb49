/*
 * Keeps a child process running beside the test, tied to it by two pipes. The constructor forks
 * and execs, ReadUntil gathers output until an expected line shows that the service has got that
 * far, and the destructor closes the input, which is the request to stop, before it waits.
 * Starting does not report a failed exec: the child exits with 127, its output ends, and ReadUntil
 * returns false.
 */
#include "support/service.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace multisum::test {
namespace {

using Clock = std::chrono::steady_clock;
// What a cluster of daemons may take to start or stop on a loaded machine.
constexpr std::chrono::seconds kGenerousDelay{120};

// Rounds towards zero, so with less than a millisecond left poll returns at once. The longest
// delay, 120 s, is 120000 and fits an int.
int Milliseconds(Clock::duration duration) {
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

}  // namespace

Service::Service(const std::vector<std::string>& arguments, const std::string& error_file) {
  // Both ends close on exec, so that no other child of the test holds the
  // input open and keeps the service from seeing its end.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    const int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (err < 0) _exit(127);
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // The test may have SIGPIPE ignored, as Execute leaves it, and exec would pass that on.
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> pointers;
    for (const std::string& argument : arguments) pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
}

Service::~Service() {
  // Must come before the wait, or a service that waits for the end of its input would run until
  // the deadline.
  close(input_);
  const Clock::time_point deadline = Clock::now() + kGenerousDelay;
  int status = 0;
  pid_t ended = 0;
  while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Still 0 only when the deadline passed with the child running; after SIGKILL a blocking wait is
  // sure to end.
  if (ended == 0) {
    kill(pid_, SIGKILL);
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(output_);
}

bool Service::ReadUntil(const std::string& line) {
  const Clock::time_point deadline = Clock::now() + kGenerousDelay;
  // Searches all that was ever received, so a line split over two reads is found, and one that
  // came during an earlier call is found without reading.
  while (received_.find(line + "\n") == std::string::npos) {
    const Clock::duration left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    pollfd fd{output_, POLLIN, 0};
    const int ready = poll(&fd, 1, Milliseconds(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(output_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    received_.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace multisum::test
