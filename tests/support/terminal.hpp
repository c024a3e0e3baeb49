// The real executable run on a pseudo-terminal that the test opens, and a
// model of the screen that applies what the terminal received.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace multisum::test {

// The screen of a terminal COLUMNS wide with endless rows: printable
// characters (a UTF-8 sequence taking one cell), "\r", "\n", "\b", "\t",
// and the erasures "ESC [ K", "ESC [ 0 K" and "ESC [ 2 K". A character
// written past the last column wraps onto the next row, as terminals do,
// which Wrapped then tells.
class Screen {
 public:
  explicit Screen(std::size_t columns);

  void Apply(std::string_view bytes);

  // The rows up to the cursor's, each ended by "\n", then the cursor's row
  // unended when it holds anything; trailing blanks of each row dropped.
  // A run that leaves nothing behind on its last row gives exactly the
  // lines it wrote.
  std::string Text() const;

  // The cursor's row each time it was erased to its end after text was put
  // on it since the last "\r": each line drawn as "\r", text, "ESC [ K"
  // over the one before.
  const std::vector<std::string>& Frames() const { return frames_; }

  bool Wrapped() const { return wrapped_; }
  // Whether an escape sequence came that the model does not know.
  bool Unknown() const { return unknown_; }

 private:
  void Put(std::string_view character);
  void EraseToEnd();
  void Escape(std::string_view sequence);
  std::string Row(std::size_t row) const;

  std::size_t columns_;
  std::vector<std::vector<std::string>> rows_{1};
  std::size_t row_ = 0;
  std::size_t column_ = 0;
  bool drawn_since_return_ = false;
  std::string pending_;  // an escape sequence or UTF-8 character not yet whole
  std::vector<std::string> frames_;
  bool wrapped_ = false;
  bool unknown_ = false;
};

// What a test may do to the terminal while the child runs.
class TerminalControl {
 public:
  explicit TerminalControl(int master) : master_(master) {}

  // Types the terminal's interrupt key (Ctrl-C), which the terminal turns
  // into SIGINT for the child, echoing "^C" as it does for a person.
  void PressInterrupt();
  // Types the terminal's suspend key (Ctrl-Z), which the terminal turns into
  // SIGTSTP for the foreground job, echoing "^Z".
  void PressSuspend();
  // Makes the terminal COLUMNS wide; the child then gets SIGWINCH.
  void Resize(unsigned short columns);
  // Types KEYS, as they are, as a person at the terminal would.
  void Type(std::string_view keys);

  // Everything the terminal has received so far.
  std::string Received() const;
  // Waits until CONDITION holds for what the terminal received; false after
  // a generous delay.
  bool WaitForReceived(const std::function<bool(const std::string&)>& condition) const;

  // Called by the runner as bytes arrive.
  void Append(std::string_view bytes);

 private:
  int master_;
  mutable std::mutex mutex_;
  std::string received_;
};

struct TerminalRun {
  std::string program{};
  std::vector<std::string> arguments{};  // argument zero first
  std::string directory{};               // working directory; empty: inherit
  unsigned short columns = 80;
  // Standard error is always the terminal. Standard output is the terminal
  // too, unless it is a pipe read into TerminalOutcome::out.
  bool output_on_terminal = true;
  std::string error_file{};  // standard error into this file instead
  std::string output_file{};  // standard output into this file (such as /dev/full) instead
  int input_fd = -1;         // standard input; -1: /dev/null
  bool input_on_terminal = false;  // or the terminal, for a program that reads keys
  // The child runs as a shell runs a job: in a process group of its own in
  // the terminal's foreground, below a session leader that waits for it and
  // passes on how it ended, so that a stopping signal stops it as it stops a
  // program started from a shell (a session leader's own group would be
  // orphaned, and the system discards a stop sent to such a group). The
  // companion is then given the job's process id.
  bool as_job = false;
  // Runs on a thread of its own while the child runs, given its process id;
  // the child is waited for only after it returns.
  std::function<void(pid_t, TerminalControl&)> alongside{};
};

struct TerminalOutcome {
  std::string received;  // every byte the terminal received, in order
  std::string out;       // standard output when it was a pipe
  int exit_status = -1;  // when it exited
  int signal = 0;        // when a signal ended it
  // The screen after everything received.
  Screen ScreenAfter(std::size_t columns) const;
};

// Runs the child with a new pseudo-terminal as its controlling terminal
// (setsid, then TIOCSCTTY), so that the terminal's keys and size changes
// reach it as they reach a program started from a shell.
TerminalOutcome ExecuteOnTerminal(const TerminalRun& run);

// Opens the FIFO at PATH once PID waits to read it, and writes PIECES pieces
// of PIECE_SIZE bytes with PAUSE after each, then closes it. Once SEEN (when
// given) holds after a pause, the rest go without pauses: a run needs to be
// slow only until it has shown what the test waits for.
void FeedSlowly(pid_t pid, const std::string& path, std::size_t pieces, std::size_t piece_size,
                std::chrono::milliseconds pause, const std::function<bool()>& seen = {});

}  // namespace multisum::test
