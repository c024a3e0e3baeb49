#include "support/open_input.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace multisum::test {
namespace {

constexpr unsigned kHoldSeconds = 20;

}  // namespace

OpenInput::OpenInput(const std::string& bytes) : size_(bytes.size()) {
  int fds[2];
  // Close-on-exec, so that the program under test gets the reading end as
  // its standard input only and never a writing end of its own.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  read_fd_ = fds[0];
  if (write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    throw std::runtime_error("write");
  }
  holder_ = fork();
  if (holder_ < 0) throw std::runtime_error("fork");
  if (holder_ == 0) {
    close(fds[0]);
    sleep(kHoldSeconds);
    _exit(0);
  }
  close(fds[1]);
}

OpenInput::~OpenInput() {
  kill(holder_, SIGKILL);
  while (waitpid(holder_, nullptr, 0) < 0 && errno == EINTR) {
  }
  close(read_fd_);
}

bool OpenInput::Untouched() const {
  int available = 0;
  if (ioctl(read_fd_, FIONREAD, &available) != 0) return false;
  return static_cast<std::size_t>(available) == size_;
}

}  // namespace multisum::test
