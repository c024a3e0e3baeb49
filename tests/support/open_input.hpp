// A standard input that never ends, for runs that must not read it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace multisum::test {

// A pipe holding a few bytes whose writing end stays open, so that a reader
// would wait for more. A run that returns and leaves every byte in the pipe
// never read its standard input.
//
// A program that does read would wait forever; a watchdog process holding
// the writing end lets go of it after a generous delay, so that such a
// program sees the end of its input, finishes and fails the test instead of
// hanging it.
class OpenInput {
 public:
  explicit OpenInput(const std::string& bytes = "never read\n");
  ~OpenInput();
  OpenInput(const OpenInput&) = delete;
  OpenInput& operator=(const OpenInput&) = delete;

  // The reading end, for Run::input_fd.
  int fd() const { return read_fd_; }

  // Whether every byte put in is still in the pipe.
  bool Untouched() const;

 private:
  int read_fd_ = -1;
  std::size_t size_ = 0;
  pid_t holder_ = -1;
};

}  // namespace multisum::test
