// Runs the real executable as a child process and collects what it does.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace multisum::test {

// Arguments, operands or file names: a list of byte strings.
using Names = std::vector<std::string>;

struct Run {
  std::string program{};                // path to execute
  std::vector<std::string> arguments{}; // argument zero first; may be empty
  std::optional<std::string> input{};   // standard input; none: /dev/null
  int input_fd = -1;                  // or this descriptor as standard input
  bool close_input = false;           // or standard input closed
  std::string directory{};              // working directory; empty: inherit
  std::vector<std::string> environment{};  // extra NAME=VALUE entries
  std::vector<std::string> unset{};     // names removed from the environment
  bool keep_sigpipe_ignored = false;  // the child inherits SIGPIPE ignored
  long descriptor_limit = 0;          // RLIMIT_NOFILE of the child when > 0
  long address_space_limit = 0;       // RLIMIT_AS of the child in bytes when > 0
  long file_size_limit = 0;           // RLIMIT_FSIZE of the child in bytes when > 0
  // When not 0, the child runs as this user, in GROUP alone, from after it
  // has entered its directory (the tests run as root).
  uid_t user = 0;
  gid_t group = 0;
  // Standard output is a pipe that the test reads, unless one of these says
  // otherwise; Outcome::out then stays empty.
  std::string output_file{};          // a file opened for writing, such as /dev/full
  bool close_output = false;          // standard output closed
  bool output_unread = false;         // a pipe whose reading end is closed at the start
  bool nonblocking_output = false;    // the pipe's writing end in non-blocking mode
  bool close_output_after_line = false;  // stop reading at the first "\n"
  bool read_output_slowly = false;    // 1 KiB a millisecond: writes block
  // Standard error the same pipe as standard output, so that Outcome::out
  // holds both in the order they were written; Outcome::err stays empty.
  bool error_to_output = false;
  // Runs on a thread of its own while the child runs, given its process id;
  // the child is waited for only after it returns.
  std::function<void(pid_t)> alongside{};
};

struct Outcome {
  std::string out;
  std::string err;
  int exit_status = -1;  // when it exited
  int signal = 0;        // when a signal ended it
  long peak_rss_kib = 0; // the child's largest resident set
};

Outcome Execute(const Run& run);

// The built multisum executable.
std::string ProgramPath();

}  // namespace multisum::test
