// The terminal side of the system-call layer: what a descriptor is, how wide
// a terminal is, a clock for pacing what is drawn on it, and the signal
// handlers that leave it clean when the program is ended from outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace multisum::os {

// Whether FD is open on a terminal.
bool IsTerminal(int fd);

// Whether FD is a terminal in canonical mode: each read hands over what
// was typed up to a line end, or up to the end-of-input key, which alone
// makes a read end without one. Not so with "stty -icanon", where a read
// takes whatever keys were pressed so far.
bool ReadsWholeLines(int fd);

// Whether A and B are both open on one and the same terminal device, so that
// what is written to either lands on the same screen.
bool SameTerminal(int a, int b);

// Columns of the terminal open at FD; 0 when it does not say.
std::size_t TerminalColumns(int fd);

// Nanoseconds on a clock that never goes back. Read in user space where the
// system maps its clock there, so that calling it once per piece read costs
// no system call.
std::int64_t MonotonicNanoseconds();

// Owns the signal dispositions that a line drawn on a terminal needs, while
// it lives; one at a time in a process: a second made while one lives is a
// programming error, which ends the process at once (abort) with a message.
//
// SIGHUP, SIGINT, SIGTERM, SIGQUIT and SIGPIPE first write a fixed clearing
// sequence to the terminal while a line is shown there, then end the process
// by the same signal under its default handling, so that whoever waits sees
// the status that signal gives. SIGTSTP, SIGTTIN and SIGTTOU clear the line
// the same way, then stop the process by the same signal; when SIGCONT lets
// it go on, the line is owed a redraw (Continued). A signal ignored at the
// start stays ignored. SIGWINCH only records that the size changed.
class TerminalSignals {
 public:
  // FD is the terminal written to; CLEAR, at most 15 bytes, the sequence
  // that wipes the line.
  TerminalSignals(int fd, std::string_view clear);
  // Puts back the dispositions found at the start.
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Whether a line stands on the terminal now, which a handler then clears.
  void SetLineShown(bool shown);

  // Whether the terminal's size changed since the last call (or the start).
  bool TakeResize();

  // Whether a stop cleared the line and the process has gone on since, so
  // that the line is to be drawn again at once; one relaxed load, for the
  // hooks. TakeContinued: the same, and the debt is paid.
  bool Continued() const;
  bool TakeContinued();
};

}  // namespace multisum::os
