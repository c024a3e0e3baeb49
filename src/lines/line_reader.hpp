// The records of a checksum list, one at a time, in memory bounded by the
// longest record that is kept.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace multisum::lines {

class LineReader {
 public:
  // The longest record handed out, without its line end; a longer one is
  // only reported, never held whole. A carriage return that ends the line
  // of a CR LF list is part of its line end, so both lists share the bound.
  static constexpr std::size_t kLongestLine = 64 * 1024;

  enum class Outcome {
    kLine,     // LINE holds the next record without its line end
    kTooLong,  // a record longer than kLongestLine was skipped
    kEnd,      // the stream has ended
    kFailed,   // a read failed; the records before it were handed out
  };

  // Reads from FD, which stays the caller's. With ZERO every record ends
  // with NUL; otherwise with "\n", and when the first line ends in CR LF,
  // the one carriage return before each line feed belongs to the line end.
  explicit LineReader(int fd, bool zero = false);

  // The next record. LINE stays valid until the next call. The last record
  // counts also without its line end.
  Outcome Next(std::string_view& line);

  // The errno of the failed read, after kFailed.
  int error() const { return error_; }

  // Whether the first line ended with CR LF, so that every carriage return
  // before a line feed is taken as part of the line end.
  bool CarriageReturns() const { return cr_lf_; }

 private:
  // Room for a record with the carriage return of its line end.
  static constexpr std::size_t kLongestRaw = kLongestLine + 1;
  static constexpr std::size_t kCapacity = 2 * kLongestRaw + 2;

  // The next record as the stream holds it; ENDED tells whether its
  // delimiter came with it.
  Outcome NextRaw(std::string_view& line, bool& ended);
  // Drops the carriage return of a CR LF line end, deciding at the first
  // line whether the list has them.
  void DropCarriageReturn(std::string_view& line, bool ended);
  // Moves the unread bytes to the front and reads more behind them. False at
  // the end of the stream or at a failed read, which FAILED_ tells.
  bool Refill();
  // Drops bytes up to and including the next delimiter, reading as it must.
  void SkipRestOfRecord();

  int fd_;
  char delimiter_;
  bool at_terminal_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool input_ended_ = false;  // no read is to be made any more
  bool failed_ = false;
  int error_ = 0;
  bool first_line_ = true;
  bool cr_lf_ = false;
};

}  // namespace multisum::lines
