// A program that serves a test while the test runs, such as the daemons of
// a batch cluster: it reads its standard input until the end, which tells
// it to stop, and the test holds the other end of that pipe. So the
// service stops however the test ends: when the test destroys it, and when
// the test's process dies, since the system then closes the pipe.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace multisum::test {

class Service {
 public:
  // Starts ARGUMENTS[0] (a path) with ARGUMENTS, its standard output a pipe
  // that ReadUntil reads, its standard error appended to ERROR_FILE.
  Service(const std::vector<std::string>& arguments, const std::string& error_file);
  // Ends its standard input and waits for it to exit: killed after a
  // generous delay.
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Reads standard output until it has received the line LINE: false when
  // the output ends first or a generous delay passes.
  bool ReadUntil(const std::string& line);

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string received_;
};

}  // namespace multisum::test
