// The records of a checksum list, one at a time, in memory bounded by the
// longest record that is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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
  // counts also without its line end. Mostly the record is in the buffer
  // already, which is looked at here, so that the call is one search.
  Outcome Next(std::string_view& line) {
    const char* start = buffer_.get() + begin_;
    const void* found = std::memchr(start, delimiter_, end_ - begin_);
    if (found == nullptr) return NextAcrossReads(line);
    line = std::string_view(start, static_cast<std::size_t>(static_cast<const char*>(found) - start));
    begin_ += line.size() + 1;
    return Finish(line, true);
  }

  // Whether RECORD, the record handed out last, holds a NUL byte. The
  // buffer is searched for NULs once for the bytes of many records, so
  // that where none is, the answer costs a comparison.
  bool HoldsNul(std::string_view record) {
    const auto start = static_cast<std::size_t>(record.data() - buffer_.get());
    if (nul_from_ > start || nul_ < start) FindNul(start);
    return nul_ < start + record.size();
  }

  // The errno of the failed read, after kFailed.
  int error() const { return error_; }

  // Whether the first line ended with CR LF, so that every carriage return
  // before a line feed is taken as part of the line end.
  bool CarriageReturns() const { return cr_lf_; }

 private:
  // Room for a record with the carriage return of its line end.
  static constexpr std::size_t kLongestRaw = kLongestLine + 1;
  static constexpr std::size_t kCapacity = 2 * kLongestRaw + 2;

  // Next where the buffer holds no whole record: reads until it does.
  Outcome NextAcrossReads(std::string_view& line);
  // The next record as the stream holds it; ENDED tells whether its
  // delimiter came with it.
  Outcome NextRaw(std::string_view& line, bool& ended);
  // Hands out LINE, a record as the stream holds it (ENDED: with its
  // delimiter), without the carriage return of a CR LF line end.
  Outcome Finish(std::string_view& line, bool ended) {
    if (delimiter_ == '\n') DropCarriageReturn(line, ended);
    return line.size() > kLongestLine ? Outcome::kTooLong : Outcome::kLine;
  }
  // Drops the carriage return of a CR LF line end, deciding at the first
  // line whether the list has them.
  void DropCarriageReturn(std::string_view& line, bool ended) {
    const bool cr_lf = ended && line.ends_with('\r');
    NoteLineEnd(cr_lf);
    if (cr_lf_ && cr_lf) line.remove_suffix(1);
  }
  // Decides at the first line, whatever its length, whether the list's
  // lines end with CR LF: CR_LF tells whether this one did.
  void NoteLineEnd(bool cr_lf) {
    if (!first_line_) return;
    first_line_ = false;
    cr_lf_ = cr_lf && delimiter_ == '\n';
  }
  // Moves the unread bytes to the front and reads more behind them. False at
  // the end of the stream or at a failed read, which FAILED_ tells.
  bool Refill();
  // Finds the first NUL in the buffer from START on, for HoldsNul.
  void FindNul(std::size_t start);
  // Drops bytes up to and including the next delimiter, reading as it must.
  // Whether the record ended with a carriage return and the delimiter.
  bool SkipRestOfRecord();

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
  // The first NUL in the buffer from nul_from_ on, or end_ where there is
  // none; nul_from_ past end_ when no search has been made since the
  // buffer moved.
  std::size_t nul_from_ = SIZE_MAX;
  std::size_t nul_ = 0;
};

}  // namespace multisum::lines
