#include "lines/line_reader.hpp"

#include <cstring>

#include "base/os.hpp"
#include "base/terminal.hpp"
#include "lines/record_end.hpp"

namespace multisum::lines {

LineReader::LineReader(int fd, bool zero)
    : fd_(fd),
      delimiter_(RecordDelimiter(zero)),
      at_terminal_(os::IsTerminal(fd)),
      buffer_(new char[kCapacity]) {}

LineReader::Outcome LineReader::NextAcrossReads(std::string_view& line) {
  bool ended = false;
  const Outcome outcome = NextRaw(line, ended);
  if (outcome != Outcome::kLine) return outcome;
  return Finish(line, ended);
}

LineReader::Outcome LineReader::NextRaw(std::string_view& line, bool& ended) {
  std::size_t searched = begin_;
  for (;;) {
    const void* found = std::memchr(buffer_.get() + searched, delimiter_, end_ - searched);
    if (found != nullptr) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get());
      line = std::string_view(buffer_.get() + begin_, at - begin_);
      begin_ = at + 1;
      ended = true;
      return Outcome::kLine;
    }
    if (end_ - begin_ > kLongestRaw) {
      NoteLineEnd(SkipRestOfRecord());
      return Outcome::kTooLong;
    }
    searched = end_ - begin_;
    if (!Refill()) break;
  }
  if (failed_) return Outcome::kFailed;
  if (begin_ == end_) return Outcome::kEnd;
  line = std::string_view(buffer_.get() + begin_, end_ - begin_);
  begin_ = end_;
  ended = false;
  return Outcome::kLine;
}

void LineReader::FindNul(std::size_t start) {
  const void* found = std::memchr(buffer_.get() + start, '\0', end_ - start);
  nul_from_ = start;
  nul_ = found == nullptr ? end_
                          : static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get());
}

bool LineReader::Refill() {
  std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  nul_from_ = SIZE_MAX;
  if (input_ended_ || end_ == kCapacity) return false;
  const os::ReadOutcome read = os::ReadReporting(fd_, buffer_.get() + end_, kCapacity - end_);
  if (read.count <= 0) {
    input_ended_ = true;
    failed_ = read.count < 0;
    error_ = read.error;
    return false;
  }
  end_ += static_cast<std::size_t>(read.count);
  // A terminal in canonical mode hands over a line without its line feed
  // only when the end-of-input key was pressed after it: that ends the
  // list, where a second key press would otherwise be needed. In any other
  // mode a read may end anywhere, and only an empty read ends the list.
  if (at_terminal_ && buffer_[end_ - 1] != delimiter_ && os::ReadsWholeLines(fd_)) {
    input_ended_ = true;
  }
  return true;
}

bool LineReader::SkipRestOfRecord() {
  // The last byte dropped so far: the record is longer than the buffer
  // holds, so one was dropped before any delimiter is found.
  char last = buffer_[end_ - 1];
  for (;;) {
    const void* found = std::memchr(buffer_.get() + begin_, delimiter_, end_ - begin_);
    if (found != nullptr) {
      const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get());
      if (at > begin_) last = buffer_[at - 1];
      begin_ = at + 1;
      return last == '\r';
    }
    last = buffer_[end_ - 1];
    begin_ = end_;
    if (!Refill()) return false;
  }
}

}  // namespace multisum::lines
