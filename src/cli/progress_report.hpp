// The progress line as the run sees it: where its lines go and whom its
// workers tell what they do.
#pragma once

#include <cstdint>
#include <string_view>

#include "expand/name_observer.hpp"
#include "progress/progress.hpp"
#include "run/line_output.hpp"
#include "run/work_observer.hpp"

namespace multisum::cli {

// Passes everything on to PROGRESS, which stays the caller's. Result lines
// and notices always go through it, so that a line drawn on the terminal
// is cleared before them; the workers need be told of their work only while
// the line is on (Observer).
class ProgressReport final : public run::LineOutput,
                             public run::WorkObserver,
                             public expand::NameObserver {
 public:
  explicit ProgressReport(progress::Progress& progress) : progress_(progress) {}

  progress::Progress& progress() { return progress_; }
  // This report while the line is on, else null: nothing to tell.
  run::WorkObserver* Observer() { return progress_.On() ? this : nullptr; }
  // The same for the names found while a walk goes on.
  expand::NameObserver* NamesObserver() { return progress_.On() ? this : nullptr; }

  os::WriteOutcome WriteResult(std::string_view lines) override {
    return progress_.WriteResult(lines);
  }
  void WriteNotice(std::string_view lines) override { progress_.WriteNotice(lines); }

  void FileBegun(std::string_view name) override { progress_.FileBegun(name); }
  void FileSized(std::uint64_t size) override { progress_.FileSized(size); }
  void BytesRead(std::uint64_t count) override { progress_.BytesRead(count); }
  void FileEnded(bool failed) override { progress_.FileEnded(failed); }
  void ListBytesRead(std::uint64_t count) override { progress_.ListBytesRead(count); }

  void NameFound(std::string_view name) override { progress_.NameFound(name); }
  void RepeatDropped(std::string_view name) override { progress_.RepeatDropped(name); }
  void AllFound() override { progress_.AllNamesFound(); }

 private:
  progress::Progress& progress_;
};

}  // namespace multisum::cli
