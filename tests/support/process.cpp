/*
 * Runs a program once and returns what it wrote and how it ended. Execute makes the pipes and
 * forks; the child redirects its descriptors, applies the limits the Run asks for and execs, while
 * the parent moves bytes in Exchange until both outputs end, and only then waits for the child.
 * The pipes are made close-on-exec, so the program keeps just the copies placed on descriptors 0
 * to 2. A child that cannot be set up exits with 127, which the caller sees as an ordinary exit
 * status.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace multisum::test {
namespace {

std::vector<std::string> BuildEnvironment(const Run& run) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    bool removed = false;
    for (const std::string& name : run.unset) {
      // The "=" is part of the comparison, so removing "PATH" drops "PATH=/bin" but keeps
      // "PATHS=1".
      if (entry.compare(0, name.size() + 1, name + "=") == 0) removed = true;
    }
    if (!removed) entries.push_back(entry);
  }
  // These are added, not merged: to replace an inherited variable, a run must also name it in
  // unset, or the child gets both entries.
  entries.insert(entries.end(), run.environment.begin(), run.environment.end());
  return entries;
}

// The pointers lead into the strings of the argument, which must outlive them unchanged. The
// closing null is what execve takes as the end; an empty list gives that null alone.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
}

[[noreturn]] void StartChild(const Run& run, int in_read, int out_write, int err_write) {
  if (run.close_input) {
    close(STDIN_FILENO);
  } else {
    // A given descriptor wins over the input pipe; with neither, the child reads /dev/null.
    int in = run.input_fd >= 0 ? run.input_fd : in_read;
    if (in < 0) in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
  }
  if (run.close_output) {
    close(STDOUT_FILENO);
  } else if (!run.output_file.empty()) {
    const int out = open(run.output_file.c_str(), O_WRONLY);
    if (out < 0) _exit(127);
    dup2(out, STDOUT_FILENO);
  } else {
    dup2(out_write, STDOUT_FILENO);
  }
  // Comes after standard output is in place, since error_to_output copies whatever descriptor 1 is
  // by now.
  dup2(run.error_to_output ? STDOUT_FILENO : err_write, STDERR_FILENO);
  // The output file above was opened from the test's own directory, but a relative program path is
  // resolved from this one.
  if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) _exit(127);
  // Execute ignores SIGPIPE, and an ignored signal stays ignored across exec, so the default must
  // be put back here.
  if (!run.keep_sigpipe_ignored) signal(SIGPIPE, SIG_DFL);
  if (run.descriptor_limit > 0) {
    const rlimit limit{static_cast<rlim_t>(run.descriptor_limit),
                       static_cast<rlim_t>(run.descriptor_limit)};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
  }
  if (run.address_space_limit > 0) {
    const rlimit limit{static_cast<rlim_t>(run.address_space_limit),
                       static_cast<rlim_t>(run.address_space_limit)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
  }
  if (run.file_size_limit > 0) {
    const rlimit limit{static_cast<rlim_t>(run.file_size_limit),
                       static_cast<rlim_t>(run.file_size_limit)};
    // Exceeding the file size raises SIGXFSZ, which by default dumps core; the zero limit keeps a
    // core file from being left behind.
    const rlimit no_core{0, 0};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || setrlimit(RLIMIT_CORE, &no_core) != 0) _exit(127);
  }
  // The user changes last: once setuid has given up root, setgroups and setgid would be refused.
  if (run.user != 0 &&
      (setgroups(0, nullptr) != 0 || setgid(run.group) != 0 || setuid(run.user) != 0)) {
    _exit(127);
  }
  std::vector<std::string> arguments = run.arguments;
  std::vector<std::string> environment = BuildEnvironment(run);
  execve(run.program.c_str(), Pointers(arguments).data(), Pointers(environment).data());
  _exit(127);
}

// Feeds the input and drains both outputs together, so that no pipe fills
// unless the run asks for a slow reader. With close_output_after_line, the
// reading end of standard output is closed as soon as a whole line has
// come, as a reader that wants one line would.
void Exchange(const Run& run, int in_write, int out_read, int err_read, Outcome& outcome) {
  const std::string input = run.input.value_or("");
  std::size_t sent = 0;
  // A blocking write of more than the pipe has room for could wait on a child that is itself
  // waiting for its output to be read.
  if (in_write >= 0) fcntl(in_write, F_SETFL, O_NONBLOCK);
  while (out_read >= 0 || err_read >= 0) {
    // poll passes over negative descriptors and reports no events for them, so a closed end needs
    // no special case.
    pollfd fds[3] = {{out_read, POLLIN, 0}, {err_read, POLLIN, 0}, {in_write, POLLOUT, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    if (in_write >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in_write, input.data() + sent, std::min<std::size_t>(input.size() - sent, 65536));
      if (n > 0) sent += static_cast<std::size_t>(n);
      // A child that stopped reading is no error: the rest of the input counts as sent and the
      // pipe is closed. Empty input gets here too, with a write of 0 bytes, so the child sees the
      // end at once.
      if (n < 0 && errno != EAGAIN) sent = input.size();
      if (sent == input.size()) {
        close(in_write);
        in_write = -1;
      }
    }
    int* reads[2] = {&out_read, &err_read};
    std::string* sinks[2] = {&outcome.out, &outcome.err};
    for (int i = 0; i < 2; ++i) {
      if (*reads[i] < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buffer[65536];
      const bool slowly = i == 0 && run.read_output_slowly;
      // At 1024 bytes a turn, 64 KiB of output takes 64 turns and so at least 64 ms.
      ssize_t n = read(*reads[i], buffer, slowly ? 1024 : sizeof buffer);
      if (slowly) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
        // What came in the same read after the line feed stays in outcome.out, which can thus hold
        // more than one line.
        if (i == 0 && run.close_output_after_line &&
            outcome.out.find('\n') != std::string::npos) {
          close(out_read);
          out_read = -1;
        }
      } else if (n == 0 || errno != EINTR) {
        close(*reads[i]);
        *reads[i] = -1;
      }
    }
  }
  // Both outputs have ended, but the child may still be reading; without this close it could wait
  // for input while Execute waits for it.
  if (in_write >= 0) close(in_write);
}

}  // namespace

Outcome Execute(const Run& run) {
  // A child that stops reading must not kill the test through SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int in[2] = {-1, -1}, out[2], err[2];
  if (run.input) MakePipe(in);
  MakePipe(out);
  MakePipe(err);
  // The mode belongs to the open pipe end, not to the descriptor, so the child's copy has it too.
  if (run.nonblocking_output) fcntl(out[1], F_SETFL, O_NONBLOCK);
  // Closed before the child starts, so that its first write finds no reader.
  if (run.output_unread) {
    close(out[0]);
    out[0] = -1;
  }
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) StartChild(run, in[0], out[1], err[1]);
  if (in[0] >= 0) close(in[0]);
  // While the parent held a writing end, the reads in Exchange would never come to the end of the
  // output.
  close(out[1]);
  close(err[1]);
  std::thread companion;
  if (run.alongside) companion = std::thread(run.alongside, pid);
  Outcome outcome;
  Exchange(run, in[1], out[0], err[0], outcome);
  // Joined before the child is reaped: until then its process id cannot pass to another process,
  // so the companion can still signal it.
  if (companion.joinable()) companion.join();
  int status = 0;
  rusage usage{};
  // wait4 gives the usage of this child, where getrusage would give the largest peak among all
  // children waited for so far.
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  outcome.peak_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

std::string ProgramPath() { return MULTISUM_BINARY; }

}  // namespace multisum::test
