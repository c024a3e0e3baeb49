#include "progress/progress.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace multisum::progress {
namespace {

// Back to the start of the line, and everything from there to its end gone.
constexpr std::string_view kReturn = "\r";
constexpr std::string_view kClearToEnd = "\033[K";
constexpr std::string_view kClearLine = "\r\033[K";

constexpr std::uint64_t kUnknownSize = ~std::uint64_t{0};

void Add(std::atomic<std::uint64_t>& counter, std::uint64_t count) {
  counter.fetch_add(count, std::memory_order_relaxed);
}

std::uint64_t Load(const std::atomic<std::uint64_t>& counter) {
  return counter.load(std::memory_order_relaxed);
}

// What the file NAME adds to the byte total: a regular file its size, a
// directory or a name that cannot be found nothing; none for anything else,
// which makes the total unknown.
std::optional<std::uint64_t> BytesToCount(const std::string& name) {
  struct stat status {};
  if (!os::StatusFollowingLinks(name, status)) return 0;
  if (S_ISREG(status.st_mode)) return static_cast<std::uint64_t>(status.st_size);
  if (S_ISDIR(status.st_mode)) return 0;
  return std::nullopt;
}

}  // namespace

bool CanDrawOnStandardError() { return os::IsTerminal(STDERR_FILENO); }

Screen StandardErrorScreen() {
  Screen screen;
  screen.line_fd = STDERR_FILENO;
  screen.output_shares_screen = os::SameTerminal(STDOUT_FILENO, STDERR_FILENO);
  return screen;
}

Progress::Progress(run::LineOutput& output, run::Mode mode, unsigned jobs, const Screen& screen,
                   Clock clock)
    : output_(output),
      mode_(mode),
      jobs_(jobs),
      screen_(screen),
      clock_(clock),
      start_(clock()),
      pace_(start_),
      current_size_(kUnknownSize) {
  if (screen.own_signals) signals_.emplace(screen.line_fd, kClearLine);
  columns_ = screen.columns != 0 ? screen.columns : os::TerminalColumns(screen.line_fd);
  rate_.Add(start_, 0);
}

Progress::~Progress() { Finish(); }

void Progress::MeasureNames(std::span<const char* const> names) {
  std::uint64_t total = 0;
  bool known = true;
  for (const char* name : names) {
    const std::optional<std::uint64_t> bytes = BytesToCount(name);
    total += bytes.value_or(0);
    known = known && bytes.has_value();
  }
  SetTotals(known ? std::optional(total) : std::nullopt, names.size());
}

void Progress::NameFound(std::string_view name) {
  const std::optional<std::uint64_t> bytes = BytesToCount(std::string(name));
  const std::lock_guard lock(draw_mutex_);
  finding_ = true;
  ++files_total_;
  found_bytes_ += bytes.value_or(0);
  found_bytes_known_ = found_bytes_known_ && bytes.has_value();
}

void Progress::RepeatDropped(std::string_view name) {
  const std::optional<std::uint64_t> bytes = BytesToCount(std::string(name));
  const std::lock_guard lock(draw_mutex_);
  if (files_total_ > 0) --files_total_;
  found_bytes_ -= std::min(found_bytes_, bytes.value_or(0));
}

void Progress::AllNamesFound() {
  const std::lock_guard lock(draw_mutex_);
  finding_ = false;
  if (found_bytes_known_) total_bytes_ = found_bytes_;
}

void Progress::MeasureStandardInput() {
  struct stat status {};
  if (!os::StatusOfOpenFile(STDIN_FILENO, status) || !S_ISREG(status.st_mode)) return;
  SetTotals(static_cast<std::uint64_t>(status.st_size), 0);
}

bool Progress::WantsFileSizes() const { return run::ChecksGivenDigests(mode_) && jobs_ == 1; }

void Progress::FileBegun(std::string_view name) {
  {
    const std::lock_guard lock(name_mutex_);
    current_name_.assign(name);
    if (jobs_ > 1) Begin(name);
  }
  current_start_.store(Load(bytes_), std::memory_order_relaxed);
  current_size_.store(kUnknownSize, std::memory_order_relaxed);
  DrawIfDue();
}

void Progress::FileSized(std::uint64_t size) {
  current_size_.store(size, std::memory_order_relaxed);
}

void Progress::BytesRead(std::uint64_t count) {
  Add(bytes_, count);
  DrawIfDue();
}

void Progress::FileEnded(bool failed) {
  if (jobs_ > 1) {
    const std::lock_guard lock(name_mutex_);
    ReaderOfThisThread().reading = false;
  }
  if (failed) Add(files_failed_, 1);
  Add(files_done_, 1);
  DrawIfDue();
}

os::WriteOutcome Progress::WriteResult(std::string_view lines) {
  if (!screen_.output_shares_screen) return output_.WriteResult(lines);
  const std::lock_guard lock(draw_mutex_);
  const bool was_shown = Clear();
  const os::WriteOutcome written = output_.WriteResult(lines);
  if (was_shown) Draw(clock_());
  return written;
}

void Progress::WriteNotice(std::string_view lines) {
  const std::lock_guard lock(draw_mutex_);
  const bool was_shown = Clear();
  output_.WriteNotice(lines);
  if (was_shown) Draw(clock_());
}

void Progress::Finish() {
  const std::lock_guard lock(draw_mutex_);
  Clear();
  finished_ = true;
  signals_.reset();
}

void Progress::SetTotals(std::optional<std::uint64_t> bytes, std::uint64_t names) {
  const std::lock_guard lock(draw_mutex_);
  total_bytes_ = bytes;
  files_total_ = names;
}

// Under name_mutex_. The entry of the calling thread, made on its first
// file; its name's storage serves every file after.
Progress::Reader& Progress::ReaderOfThisThread() {
  const std::thread::id self = std::this_thread::get_id();
  for (Reader& reader : readers_) {
    if (reader.thread == self) return reader;
  }
  return readers_.emplace_back(Reader{self, {}, 0, false});
}

// Under name_mutex_: the calling thread begins to read NAME.
void Progress::Begin(std::string_view name) {
  Reader& reader = ReaderOfThisThread();
  reader.name.assign(name);
  reader.begun = ++readings_begun_;
  reader.reading = true;
}

// Under name_mutex_: the name the line shows: of the file begun last of
// those still being read, or else of the last one begun.
const std::string& Progress::NameToShow() const {
  const Reader* latest = nullptr;
  for (const Reader& reader : readers_) {
    if (reader.reading && (latest == nullptr || reader.begun > latest->begun)) latest = &reader;
  }
  return latest != nullptr ? latest->name : current_name_;
}

// Whether a stop cleared the line, which is then drawn again at once.
bool Progress::Continued() const { return signals_ && signals_->Continued(); }

// Draws when the pace says so, or when the line is owed since a stop, and
// no other thread holds the line; the others go on with their work at once.
void Progress::DrawIfDue() {
  if (!pace_.Due(clock_()) && !Continued()) return;
  const std::unique_lock lock(draw_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  const std::int64_t now = clock_();
  const bool continued = signals_ && signals_->TakeContinued();
  if (!pace_.Due(now) && !continued) return;
  pace_.Drew(now);
  rate_.Add(now, Load(bytes_));
  Draw(now);
}

// Under the lock. Draws the line anew over the old one, in one write.
void Progress::Draw(std::int64_t now) {
  if (finished_ || broken_) return;
  if (signals_ && signals_->TakeResize() && screen_.columns == 0) {
    columns_ = os::TerminalColumns(screen_.line_fd);
  }
  std::string text(kReturn);
  text.append(RenderLine(TakeFigures(now), columns_)).append(kClearToEnd);
  Show(text);
}

// Under the lock. Wipes the line if it is shown; whether it was.
bool Progress::Clear() {
  if (!shown_) return false;
  Show(kClearLine);
  return true;
}

// Under the lock. A terminal that refuses the line ends the drawing and
// nothing else. The handlers count a line as shown from before its first
// byte goes out until its clearing is through, so that a signal at any
// moment in between clears it.
void Progress::Show(std::string_view text) {
  if (broken_) return;
  const bool drawing = text != kClearLine;
  if (drawing && signals_) signals_->SetLineShown(true);
  if (os::WriteLine(screen_.line_fd, text).Failed()) broken_ = true;
  shown_ = drawing && !broken_;
  if (signals_) signals_->SetLineShown(shown_);
}

// Under the lock: everything the line shows, at NOW.
Figures Progress::TakeFigures(std::int64_t now) {
  Figures figures;
  figures.mode = mode_;
  figures.elapsed_seconds = (now - start_) / 1'000'000'000;
  figures.rate = rate_.BytesPerSecond();
  figures.bytes = Load(bytes_);
  figures.total_bytes = finding_ ? std::nullopt : total_bytes_;
  figures.finding = finding_;
  figures.files_done = Load(files_done_);
  figures.files_total = files_total_;
  figures.files_failed = Load(files_failed_);
  const std::uint64_t size = Load(current_size_);
  if (jobs_ == 1 && size != kUnknownSize) {
    const std::uint64_t done = figures.bytes - Load(current_start_);
    figures.current_percent = static_cast<unsigned>(
        size == 0 || done >= size ? 100
                                  : static_cast<double>(done) * 100 / static_cast<double>(size));
  }
  {
    const std::lock_guard lock(name_mutex_);
    shown_name_ = NameToShow();
  }
  figures.current_name = shown_name_;
  return figures;
}

}  // namespace multisum::progress
