/*
 * Gathers lines in one buffer that holds a single stream's lines at a time, so a change of stream
 * first writes out what is held.
 */
#include "run/line_output.hpp"

namespace multisum::run {

os::WriteOutcome StreamOutput::WriteResult(std::string_view lines) {
  return os::WriteLine(result_fd_, lines);
}

void StreamOutput::WriteNotice(std::string_view lines) {
  static_cast<void>(os::WriteLine(notice_fd_, lines));
}

bool LineBatch::Add(Stream stream, std::string_view line) {
  if (stream != stream_ && !Flush()) return false;
  if (failure_.Failed()) return false;
  stream_ = stream;
  held_.append(line);
  return true;
}

bool LineBatch::Flush() {
  if (failure_.Failed()) return false;
  if (held_.empty()) return true;
  if (stream_ == Stream::kResults) {
    failure_ = output_.WriteResult(held_);
  } else {
    output_.WriteNotice(held_);
  }
  // Cleared after a refusal too: those lines are dropped, and failure_ bars later writes.
  held_.clear();
  return !failure_.Failed();
}

}  // namespace multisum::run
