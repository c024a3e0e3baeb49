// Lines of a stream, one at a time, in memory bounded by the longest line
// that is kept.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace multisum::verify {

class LineReader {
 public:
  // The longest line handed out, without its "\n"; a longer one is only
  // reported, never held whole.
  static constexpr std::size_t kLongestLine = 64 * 1024;

  enum class Outcome {
    kLine,     // LINE holds the next line without its "\n"
    kTooLong,  // a line longer than kLongestLine was skipped
    kEnd,      // the stream has ended
    kFailed,   // a read failed; the lines before it were handed out
  };

  // Reads from FD, which stays the caller's.
  explicit LineReader(int fd);

  // The next line. LINE stays valid until the next call. The last line
  // counts also without a "\n".
  Outcome Next(std::string_view& line);

  // The errno of the failed read, after kFailed.
  int error() const { return error_; }

 private:
  static constexpr std::size_t kCapacity = 2 * kLongestLine + 2;

  // Moves the unread bytes to the front and reads more behind them. False at
  // the end of the stream or at a failed read, which FAILED_ tells.
  bool Refill();
  // Drops bytes up to and including the next "\n", reading as it must.
  void SkipRestOfLine();

  int fd_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

}  // namespace multisum::verify
