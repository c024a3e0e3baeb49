// The progress line on a terminal: it wraps the run's output and observes
// the run, decides when to draw, and owns everything about the terminal (its
// width, clearing and redrawing around result lines, the signals that end a
// run). A run without the line has no progress object at all: its lines go
// to the plain output, and nothing observes it.
//
// One is alive at a time in a process: the signal handlers it installs are
// the process's own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/os.hpp"
#include "base/terminal.hpp"
#include "progress/figures.hpp"
#include "progress/pace.hpp"
#include "run/line_output.hpp"
#include "run/mode.hpp"
#include "run/work_observer.hpp"

namespace multisum::progress {

// Reads a clock in nanoseconds that never goes back.
using Clock = std::int64_t (*)();

// Where the line is drawn.
struct Screen {
  int line_fd = 2;                    // the terminal the line is drawn on
  bool output_shares_screen = false;  // result lines land on the line's screen
  std::size_t columns = 0;            // 0: ask the terminal, again after each resize
  bool own_signals = true;            // clear the line when a signal ends the run
};

// Whether the line can be drawn: standard error is a terminal.
bool CanDrawOnStandardError();

// The line drawn on standard error, result lines written to standard output.
Screen StandardErrorScreen();

// The line while the run goes on: counters that every thread adds to, and
// the drawing, which one thread at a time does under a lock.
class Progress final : public run::LineOutput, public run::WorkObserver {
 public:
  // Drawing on SCREEN, timed by CLOCK, for a run in MODE with JOBS files
  // digested at once; result lines and notices go on to OUTPUT, which stays
  // the caller's.
  Progress(run::LineOutput& output, run::Mode mode, unsigned jobs, const Screen& screen,
           Clock clock);
  ~Progress() override;  // finishes
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Totals, taken once before the work starts, on the calling thread.
  // MeasureNames: the sizes (through a status of each name) and the count of
  // NAMES. A name that is no regular file makes the byte total unknown, one
  // that cannot be found adds nothing. MeasureStandardInput: the size of
  // standard input when it is a regular file.
  void MeasureNames(std::span<const char* const> names) override;
  void MeasureStandardInput() override;

  // Totals of files that a walk finds while the digests go on, or that
  // verification reads from its lists, before or while it verifies them,
  // counted as MeasureNames counts them, on the thread that takes the
  // names: NameFound
  // counts NAME, RepeatDropped takes a name found twice off again, and
  // AllNamesFound makes the counts the totals. Until then the line shows the
  // files found so far, and neither the share of the bytes nor their total.
  void NameFound(std::string_view name) override;
  void RepeatDropped(std::string_view name) override;
  void AllNamesFound() override;

  // Hooks, cheap and callable from any thread. Each may draw the line, on
  // the calling thread, when a draw is due and no other thread is drawing.
  //
  // FileBegun: the name becomes the one shown. FileSized: for the current
  // file's percent in verification, shown with one job only, where the
  // current file is one file: the only case that wants the size.
  bool WantsFileSizes() const override;
  void FileBegun(std::string_view name) override;
  void FileSized(std::uint64_t size) override;
  void BytesRead(std::uint64_t count) override;
  void FileEnded(bool failed) override;

  // Writes whole result LINES through the output with one write; where
  // they land on the line's screen, the line is cleared before and drawn
  // again after. Returns how the write went.
  os::WriteOutcome WriteResult(std::string_view lines) override;
  // The same for notices, which always land on the line's screen.
  void WriteNotice(std::string_view lines) override;

  // Clears the line for good and gives back the signal dispositions: the
  // screen then shows what the run shows without the line. Later hooks do
  // nothing; later results are written plainly. Called by the destructor.
  void Finish();

 private:
  // The files that each worker thread reads, for several jobs: the line
  // names one that is being read now, the one begun last, not merely the
  // last one begun, which may long be done while an earlier one goes on.
  struct Reader {
    std::thread::id thread;
    std::string name;
    std::uint64_t begun = 0;  // order in which the readings began
    bool reading = false;
  };

  void SetTotals(std::optional<std::uint64_t> bytes, std::uint64_t names);
  Reader& ReaderOfThisThread();
  void Begin(std::string_view name);
  const std::string& NameToShow() const;
  bool Continued() const;
  void DrawIfDue();
  void Draw(std::int64_t now);
  bool Clear();
  void Show(std::string_view text);
  Figures TakeFigures(std::int64_t now);

  run::LineOutput& output_;
  const run::Mode mode_;
  const unsigned jobs_;
  const Screen screen_;
  const Clock clock_;
  const std::int64_t start_;
  Pace pace_;
  std::optional<os::TerminalSignals> signals_;

  std::atomic<std::uint64_t> bytes_{0};
  std::atomic<std::uint64_t> files_done_{0};
  std::atomic<std::uint64_t> files_failed_{0};
  std::atomic<std::uint64_t> current_start_{0};
  std::atomic<std::uint64_t> current_size_;

  std::mutex name_mutex_;         // guards the names below
  std::string current_name_;      // of the file begun last
  std::vector<Reader> readers_;   // with several jobs
  std::uint64_t readings_begun_ = 0;

  std::mutex draw_mutex_;  // guards everything below, and the terminal
  std::optional<std::uint64_t> total_bytes_;
  std::uint64_t files_total_ = 0;
  bool finding_ = false;  // names are still found: the totals so far
  std::uint64_t found_bytes_ = 0;
  bool found_bytes_known_ = true;
  std::size_t columns_ = 0;
  RateMeter rate_;
  std::string shown_name_;
  bool shown_ = false;
  bool broken_ = false;
  bool finished_ = false;
};

}  // namespace multisum::progress
