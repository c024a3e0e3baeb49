/*
 * Scans a fixed buffer for line ends, with the unread bytes lying between begin_ and end_. Next
 * hands out views into that buffer and calls Refill only when no newline is left, which may move
 * the bytes under an earlier view.
 */
#include "verify/line_reader.hpp"

#include <cerrno>
#include <cstring>

#include "base/os.hpp"

namespace multisum::verify {

LineReader::LineReader(int fd) : fd_(fd), buffer_(new char[kCapacity]) {}

LineReader::Outcome LineReader::Next(std::string_view& line) {
  std::size_t searched = begin_;
  for (;;) {
    const void* found = std::memchr(buffer_.get() + searched, '\n', end_ - searched);
    if (found != nullptr) {
      const auto newline = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get());
      if (newline - begin_ > kLongestLine) {
        begin_ = newline + 1;
        return Outcome::kTooLong;
      }
      line = std::string_view(buffer_.get() + begin_, newline - begin_);
      begin_ = newline + 1;
      return Outcome::kLine;
    }
    // Too long already, whatever follows. Leaving here means at most 65536 bytes are unread at the
    // Refill below, so the buffer of 131074 has room.
    if (end_ - begin_ > kLongestLine) {
      SkipRestOfLine();
      return Outcome::kTooLong;
    }
    // Refill moves the unread bytes to offset 0: with begin_ 100 and end_ 130, the next search
    // starts at 30, past what was searched.
    searched = end_ - begin_;
    if (!Refill()) break;
  }
  // An unfinished line before a failed read is not handed out.
  if (failed_) return Outcome::kFailed;
  if (begin_ == end_) return Outcome::kEnd;
  line = std::string_view(buffer_.get() + begin_, end_ - begin_);
  begin_ = end_;
  return Outcome::kLine;
}

bool LineReader::Refill() {
  std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  if (failed_ || end_ == kCapacity) return false;
  const ssize_t count = os::Read(fd_, buffer_.get() + end_, kCapacity - end_);
  if (count < 0) {
    failed_ = true;
    error_ = errno;
  }
  if (count <= 0) return false;
  end_ += static_cast<std::size_t>(count);
  return true;
}

void LineReader::SkipRestOfLine() {
  for (;;) {
    const void* found = std::memchr(buffer_.get() + begin_, '\n', end_ - begin_);
    if (found != nullptr) {
      begin_ = static_cast<std::size_t>(static_cast<const char*>(found) - buffer_.get()) + 1;
      return;
    }
    begin_ = end_;
    if (!Refill()) return;
  }
}

}  // namespace multisum::verify
