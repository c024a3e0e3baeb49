/*
 * Runs a program on a new pseudo-terminal and replays what it drew on a small model of a screen.
 * ExecuteOnTerminal opens the terminal and forks; StartChild wires up the descriptors in the child
 * and executes the program, while Collect in the parent drains the terminal and the output pipe. A
 * companion thread may type or resize meanwhile through the same TerminalControl, whose mutex
 * guards the received bytes both threads touch. The child is reaped only after both streams have
 * ended and the companion is joined. Screen takes no part in the run: ScreenAfter feeds it the
 * finished record.
 */
#include "support/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

#include "support/child_watch.hpp"

namespace multisum::test {
namespace {

constexpr char kEscape = '\033';

// Bytes a UTF-8 sequence starting with LEAD takes; 1 for anything else, so
// that a stray byte takes a cell of its own.
std::size_t SequenceLength(unsigned char lead) {
  // 0xE2 gives 3; 0xC1, which could only start an overlong form, and 0xF5, past the last code
  // point, give 1.
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// PENDING must not be empty. "ESC [" runs to a final byte from 0x40 to 0x7E; the size check is
// there because "[" itself (0x5B) lies in that range.
bool SequenceDone(const std::string& pending) {
  if (pending[0] == kEscape) {
    if (pending.size() < 2) return false;
    if (pending[1] != '[') return true;
    const auto last = static_cast<unsigned char>(pending.back());
    return pending.size() > 2 && last >= 0x40 && last <= 0x7E;
  }
  // A byte that continues nothing also ends the sequence, so a broken one does not wait for its
  // full length.
  return pending.size() >= SequenceLength(static_cast<unsigned char>(pending[0])) ||
         (pending.size() > 1 && (static_cast<unsigned char>(pending.back()) & 0xC0) != 0x80);
}

// Ends the child with a message where the test cannot go on.
[[noreturn]] void Fail(const char* what) {
  const std::string message = std::string("terminal child: ") + what + "\n";
  // A failed write has nowhere left to be reported (and a plain cast to void
  // does not quiet the fortified write's unused-result warning).
  if (write(STDERR_FILENO, message.data(), message.size()) < 0) _exit(127);
  // Not exit: this is a fork of the test program, whose exit handlers and buffered output must not
  // run a second time.
  _exit(127);
}

// The session leader of a run as a job: waits for the job and ends the way
// it ended.
[[noreturn]] void LeadJob(pid_t job) {
  int status = 0;
  // Without WUNTRACED a job that is merely stopped does not end this wait.
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid");
  }
  if (WIFSIGNALED(status)) {
    // The signal may be ignored or blocked by inheritance, as SIGPIPE is ignored by
    // ExecuteOnTerminal, and would then not end the leader.
    signal(WTERMSIG(status), SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    kill(getpid(), WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// Puts the calling process in a process group of its own in the foreground
// of the terminal SLAVE, as a shell does for a job it starts.
void BecomeForegroundJob(int slave) {
  if (setpgid(0, 0) != 0) Fail("setpgid");
  // Asked from outside the foreground, which the terminal answers with
  // SIGTTOU unless it is blocked.
  sigset_t stop_output;
  sigemptyset(&stop_output);
  sigaddset(&stop_output, SIGTTOU);
  sigprocmask(SIG_BLOCK, &stop_output, nullptr);
  if (tcsetpgrp(slave, getpid()) != 0) Fail("tcsetpgrp");
}

[[noreturn]] void StartChild(const TerminalRun& run, int slave, int out_write) {
  // The order is fixed: only a session leader without a controlling terminal can acquire one.
  if (setsid() < 0) Fail("setsid");
  if (ioctl(slave, TIOCSCTTY, 0) != 0) Fail("controlling terminal");
  if (run.as_job) {
    const pid_t job = fork();
    if (job < 0) Fail("fork");
    // The leader never executes another program, so its copies of SLAVE and the pipe stay open
    // until it exits, and Collect cannot finish before that.
    if (job > 0) LeadJob(job);
    BecomeForegroundJob(slave);
  }
  const int in = run.input_on_terminal ? slave
                 : run.input_fd >= 0    ? run.input_fd
                                        : open("/dev/null", O_RDONLY);
  // The copies dup2 makes lack the close-on-exec flag, so they survive execv while SLAVE and the
  // pipe's own descriptors close there.
  dup2(in, STDIN_FILENO);
  dup2(run.output_on_terminal ? slave : out_write, STDOUT_FILENO);
  // Overrides the choice just made. Nothing is created, so the file must exist already.
  if (!run.output_file.empty()) {
    const int out = open(run.output_file.c_str(), O_WRONLY);
    if (out < 0) _exit(127);
    dup2(out, STDOUT_FILENO);
  }
  if (run.error_file.empty()) {
    dup2(slave, STDERR_FILENO);
  } else {
    const int err = open(run.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0) Fail("error file");
    dup2(err, STDERR_FILENO);
  }
  // Comes after the files are opened, so their relative paths start from the test's directory, but
  // a relative program path starts from the new one.
  if (!run.directory.empty() && chdir(run.directory.c_str()) != 0) Fail("chdir");
  // Ignored signals and the signal mask both outlast execv; the program must start with neither
  // the test's ignored SIGPIPE nor the SIGTTOU blocked for the job.
  for (const int signal_number :
       {SIGHUP, SIGINT, SIGTERM, SIGQUIT, SIGPIPE, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU}) {
    signal(signal_number, SIG_DFL);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  std::vector<std::string> arguments = run.arguments;
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  execv(run.program.c_str(), pointers.data());
  Fail("exec");
}

void SetColumns(int master, unsigned short columns) {
  const winsize size{24, columns, 0, 0};
  if (ioctl(master, TIOCSWINSZ, &size) != 0) throw std::runtime_error("TIOCSWINSZ");
}

// Reads the terminal and the output pipe until both are done: the terminal
// once every descriptor of its other side is closed, which the system tells
// with EIO.
void Collect(int master, int out_read, TerminalControl& control, std::string& out) {
  // A descriptor of -1 is finished, and poll skips it. The terminal's is not closed here, since
  // the companion may still write to it.
  while (master >= 0 || out_read >= 0) {
    pollfd fds[2] = {{master, POLLIN, 0}, {out_read, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll");
    }
    char buffer[65536];
    // Any event leads to a read, because a hang-up can come without POLLIN and only the read
    // reveals the end.
    if (master >= 0 && fds[0].revents != 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) control.Append(std::string_view(buffer, static_cast<std::size_t>(n)));
      if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) master = -1;
    }
    if (out_read >= 0 && fds[1].revents != 0) {
      const ssize_t n = read(out_read, buffer, sizeof buffer);
      if (n > 0) out.append(buffer, static_cast<std::size_t>(n));
      if (n == 0 || (n < 0 && errno != EINTR)) {
        close(out_read);
        out_read = -1;
      }
    }
  }
}

}  // namespace

Screen::Screen(std::size_t columns) : columns_(columns) {}

// An unfinished sequence stays in pending_ between calls, so BYTES may be cut anywhere.
void Screen::Apply(std::string_view bytes) {
  for (const char byte : bytes) {
    if (!pending_.empty() || byte == kEscape || (static_cast<unsigned char>(byte) & 0x80) != 0) {
      pending_.push_back(byte);
      if (!SequenceDone(pending_)) continue;
      if (pending_[0] == kEscape) {
        Escape(pending_);
      } else {
        Put(pending_);
      }
      pending_.clear();
      continue;
    }
    switch (byte) {
      case '\r':
        column_ = 0;
        drawn_since_return_ = false;
        break;
      case '\n':
        // The cursor never moves up, so row_ is always the last row and one new row is enough. The
        // column stays as it was.
        if (++row_ == rows_.size()) rows_.emplace_back();
        break;
      case '\b':
        if (column_ > 0) --column_;
        break;
      case '\t':
        // Column 3 goes to 8 and 8 to 16; at 80 columns, 75 would give 80 and is held at 79.
        column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8);
        break;
      default:
        if (static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7F) Put(std::string(1, byte));
        break;
    }
  }
}

void Screen::Put(std::string_view character) {
  // The wrap waits for the next character: at 80 columns the 80th leaves column_ at 80 with
  // wrapped_ unset, and the 81st wraps.
  if (column_ >= columns_) {
    wrapped_ = true;
    column_ = 0;
    if (++row_ == rows_.size()) rows_.emplace_back();
  }
  std::vector<std::string>& cells = rows_[row_];
  if (cells.size() <= column_) cells.resize(column_ + 1, " ");
  cells[column_++] = character;
  drawn_since_return_ = true;
}

void Screen::EraseToEnd() {
  std::vector<std::string>& cells = rows_[row_];
  // Cut before the frame is taken: "abcdef", "\r", "xy", "ESC [ K" records "xy", not "xycdef".
  // Clearing the flag keeps a repeated erasure from recording it twice.
  if (cells.size() > column_) cells.resize(column_);
  if (drawn_since_return_) frames_.push_back(Row(row_));
  drawn_since_return_ = false;
}

void Screen::Escape(std::string_view sequence) {
  if (sequence == "\033[K" || sequence == "\033[0K") {
    EraseToEnd();
  } else if (sequence == "\033[2K") {
    rows_[row_].clear();
  } else {
    unknown_ = true;
  }
}

std::string Screen::Row(std::size_t row) const {
  std::string text;
  for (const std::string& cell : rows_[row]) text += cell;
  // For a blank row the search gives npos, and npos + 1 is 0, so the result is empty.
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string Screen::Text() const {
  std::string text;
  for (std::size_t row = 0; row < row_; ++row) text += Row(row) + "\n";
  return text + Row(row_);
}

void TerminalControl::PressInterrupt() {
  // Becomes a signal only while the terminal has its usual settings; a program that turned signal
  // keys off reads the byte as input.
  if (write(master_, "\003", 1) != 1) throw std::runtime_error("interrupt key");
}

void TerminalControl::PressSuspend() {
  if (write(master_, "\032", 1) != 1) throw std::runtime_error("suspend key");
}

void TerminalControl::Resize(unsigned short columns) { SetColumns(master_, columns); }

void TerminalControl::Type(std::string_view keys) {
  while (!keys.empty()) {
    const ssize_t n = write(master_, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("typing");
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string TerminalControl::Received() const {
  const std::lock_guard lock(mutex_);
  return received_;
}

bool TerminalControl::WaitForReceived(
    const std::function<bool(const std::string&)>& condition) const {
  // Each check gets a fresh copy and runs without the lock, so Append is not held up by CONDITION.
  return WaitFor([&] { return condition(Received()); });
}

void TerminalControl::Append(std::string_view bytes) {
  const std::lock_guard lock(mutex_);
  received_.append(bytes);
}

Screen TerminalOutcome::ScreenAfter(std::size_t columns) const {
  Screen screen(columns);
  screen.Apply(received);
  return screen;
}

TerminalOutcome ExecuteOnTerminal(const TerminalRun& run) {
  // Holds for the whole test process from here on; a write to a pipe without a reader then fails
  // with EPIPE, which FeedSlowly takes as its end.
  signal(SIGPIPE, SIG_IGN);
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    throw std::runtime_error("pseudo-terminal");
  }
  // Set before the fork, so the program finds this width from its start.
  SetColumns(master, run.columns);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) throw std::runtime_error("pseudo-terminal's other side");
  int out[2] = {-1, -1};
  if (!run.output_on_terminal && pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) StartChild(run, slave, out[1]);
  // While the parent held these copies, Collect would never see the end of either stream.
  close(slave);
  if (out[1] >= 0) close(out[1]);
  TerminalControl control(master);
  std::thread companion;
  if (run.alongside) {
    pid_t watched = pid;
    // The job leads its own group once it is in the foreground.
    if (run.as_job) {
      // The foreground group is at first the leader's own, with id PID; the job's group id equals
      // its process id, which is what the companion needs.
      WaitFor([&] {
        watched = tcgetpgrp(master);
        return watched > 0 && watched != pid;
      });
    }
    companion = std::thread(run.alongside, watched, std::ref(control));
  }
  TerminalOutcome outcome;
  Collect(master, out[0], control, outcome.out);
  // Joined before waitpid, so PID cannot pass to another process while the companion may still
  // signal it.
  if (companion.joinable()) companion.join();
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  close(master);
  outcome.received = control.Received();
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  return outcome;
}

void FeedSlowly(pid_t pid, const std::string& path, std::size_t pieces, std::size_t piece_size,
                std::chrono::milliseconds pause, const std::function<bool()>& seen) {
  const int fd = OpenWriter(pid, path);
  if (fd < 0) return;
  const std::string piece(piece_size, 'x');
  bool slow = true;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (write(fd, piece.data(), piece.size()) < 0) break;
    if (!slow) continue;
    std::this_thread::sleep_for(pause);
    // Without SEEN every piece is followed by a pause; once SEEN holds it is not asked again.
    slow = !seen || !seen();
  }
  close(fd);
}

}  // namespace multisum::test
