// The progress line on standard error: told what the run does through a few
// hooks, it decides when to draw, and owns everything about the terminal
// (its width, clearing and redrawing around result lines, the signals that
// end a run).
//
// Off (not requested, or standard error is no terminal) it is a null object:
// every hook returns at once, no status is taken and nothing reaches
// standard error; result lines go straight to standard output.
//
// One is on at a time in a process: the signal handlers it installs are the
// process's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/os.hpp"
#include "progress/figures.hpp"

namespace multisum::progress {

// Reads a clock in nanoseconds that never goes back.
using Clock = std::int64_t (*)();

// Where the line is drawn and where result lines go.
struct Screen {
  int line_fd = 2;                    // the terminal the line is drawn on
  int output_fd = 1;                  // where result lines are written
  bool output_shares_screen = false;  // result lines land on the line's screen
  std::size_t columns = 0;            // 0: ask the terminal, again after each resize
  bool own_signals = true;            // clear the line when a signal ends the run
};

class Board;

class Progress {
 public:
  // Off.
  Progress();
  // On when REQUESTED and standard error is a terminal, for a run in MODE
  // with JOBS files digested at once; otherwise off.
  Progress(bool requested, Mode mode, unsigned jobs);
  // On, drawing on SCREEN and timed by CLOCK; for tests of the line itself.
  Progress(Mode mode, unsigned jobs, const Screen& screen, Clock clock);
  ~Progress();  // finishes
  Progress(Progress&&) noexcept;
  Progress& operator=(Progress&&) noexcept;

  bool On() const { return board_ != nullptr; }

  // Totals, taken once before the work starts, on the calling thread.
  // MeasureNames: the sizes (through a status of each name) and the count of
  // NAMES, which are the files to digest, or in verification the lists. A
  // name that is no regular file makes the byte total unknown, one that
  // cannot be found adds nothing.
  void MeasureNames(std::span<const char* const> names);
  // MeasureStandardInput: the size of standard input when it is a regular
  // file: the input digested, or in verification the list.
  void MeasureStandardInput();

  // Totals of files that a walk finds while the digests go on, counted as
  // MeasureNames counts them, on the thread that takes the names: NameFound
  // counts NAME, RepeatDropped takes a name found twice off again, and
  // AllNamesFound makes the counts the totals. Until then the line shows the
  // files found so far, and neither the share of the bytes nor their total.
  void NameFound(std::string_view name);
  void RepeatDropped(std::string_view name);
  void AllNamesFound();

  // Hooks, cheap and callable from any thread. Each may draw the line, on
  // the calling thread, when a draw is due and no other thread is drawing.
  //
  // FileBegun: work on NAME starts (before it is opened); it becomes the
  // name shown. FileSized: the open file's SIZE, when it is a regular file,
  // for the current file's percent in verification (shown with one job
  // only, where the current file is one file). BytesRead: COUNT more bytes
  // were digested (of files, or of standard input). FileEnded: a name is
  // done, whatever came of it; FAILED when it gave no digest, or in
  // verification did not match. ListBytesRead: COUNT more bytes of the
  // lists were read, line ends included.
  void FileBegun(std::string_view name);
  void FileSized(std::uint64_t size);
  void BytesRead(std::uint64_t count);
  void FileEnded(bool failed);
  void ListBytesRead(std::uint64_t count);

  // Writes a whole result LINE to standard output with one write; where
  // standard output is the line's terminal, the line is cleared before and
  // drawn again after. Returns how the write went.
  os::WriteOutcome WriteResult(std::string_view line);
  // The same for a message LINE on standard error; its outcome has nowhere
  // to go.
  void WriteNotice(std::string_view line);

  // Clears the line for good and gives back the signal dispositions: the
  // screen then shows what the run shows without the line. Later hooks do
  // nothing; later results are written plainly. Called by the destructor.
  void Finish();

 private:
  std::unique_ptr<Board> board_;
};

}  // namespace multisum::progress
