// Where the lines of a run go, and how lines that are ready together go out
// together without changing their order across standard output and
// standard error.
#pragma once

#include <string>
#include <string_view>

#include "base/os.hpp"

namespace multisum::run {

// The two streams a run writes to: results to standard output, where a
// refused line stops the run, and notices to standard error, where a
// failure has nowhere left to be told.
class LineOutput {
 public:
  virtual ~LineOutput() = default;
  // Writes LINES, one or more whole lines, with one write.
  virtual os::WriteOutcome WriteResult(std::string_view lines) = 0;
  virtual void WriteNotice(std::string_view lines) = 0;
};

// The plain sink: results to RESULT_FD and notices to NOTICE_FD (standard
// output and standard error), each call one write of whole lines.
class StreamOutput final : public LineOutput {
 public:
  explicit StreamOutput(int result_fd = 1, int notice_fd = 2)
      : result_fd_(result_fd), notice_fd_(notice_fd) {}

  os::WriteOutcome WriteResult(std::string_view lines) override;
  // A notice that cannot be written has nowhere left to be told.
  void WriteNotice(std::string_view lines) override;

 private:
  int result_fd_;
  int notice_fd_;
};

// Lines held in the order they are added and written at Flush, or earlier
// when the stream changes: each run of lines of one stream in one write, so
// that the two streams interleave exactly as if every line had been
// written on its own. After a refused result nothing more is written.
class LineBatch {
 public:
  explicit LineBatch(LineOutput& output) : output_(output) {}

  // Each adds a whole LINE; false once a result was refused.
  bool AddResult(std::string_view line) { return Add(Stream::kResults, line); }
  bool AddNotice(std::string_view line) { return Add(Stream::kNotices, line); }
  // Writes what is held; false once a result was refused.
  bool Flush();

  // The bytes of the lines held.
  std::size_t HeldBytes() const { return held_.size(); }

  // The refused result's outcome; not failed while every result went out.
  os::WriteOutcome Failure() const { return failure_; }

 private:
  enum class Stream { kResults, kNotices };

  bool Add(Stream stream, std::string_view line);

  LineOutput& output_;
  std::string held_;
  Stream stream_ = Stream::kResults;  // of the lines held
  os::WriteOutcome failure_;
};

}  // namespace multisum::run
