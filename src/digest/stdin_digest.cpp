#include "digest/stdin_digest.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "base/os.hpp"
#include "base/utf8.hpp"
#include "digest/white_space.hpp"

namespace multisum::digest {
namespace {

// A pipe of the system's usual 64 KiB makes the writer and the program take
// turns a few pages at a time; with 1 MiB (what any user may ask for) the
// writer runs ahead and every read takes a whole read area. The pipe's pages
// belong to the kernel and are made only as they fill.
constexpr std::size_t kPipeSize = std::size_t{1} << 20;

// Bytes at the end of SPAN that start a multi-byte character whose rest has
// not arrived yet.
std::size_t IncompleteTail(std::string_view span) {
  for (std::size_t back = 1; back <= 3 && back <= span.size(); ++back) {
    const auto byte = static_cast<unsigned char>(span[span.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    return utf8::SequenceLength(byte) > back ? back : 0;
  }
  return 0;
}

}  // namespace

TrimmingDigest::TrimmingDigest(const DigestRow& row, MoreRows more)
    : buffer_(new char[kCarryRoom + kReadSize]) {
  committed_.reserve(more.size() + 1);
  committed_.emplace_back(row);
  for (const DigestRow* other : more) committed_.emplace_back(*other);
}

void TrimmingDigest::Consume(std::size_t count) {
  Process(std::string_view(ReadArea() - carried_, carried_ + count), false);
}

std::vector<std::string> TrimmingDigest::Finish() {
  Process(std::string_view(ReadArea() - carried_, carried_), true);
  std::vector<std::string> digests;
  digests.reserve(committed_.size());
  for (DigestContext& context : committed_) digests.push_back(context.Finish());
  return digests;
}

void TrimmingDigest::WriteAll(std::vector<DigestContext>& contexts, std::string_view bytes) {
  for (DigestContext& context : contexts) context.Write(bytes);
}

void TrimmingDigest::Process(std::string_view span, bool at_end) {
  const std::size_t tail = at_end ? 0 : IncompleteTail(span);
  std::string_view decided = span.substr(0, span.size() - tail);
  if (!started_) decided = SkipLeadingWhiteSpace(decided);
  std::size_t end = decided.size();
  while (end > 0) {
    const std::size_t length = WhiteSpaceBefore(decided, end);
    if (length == 0) break;
    end -= length;
  }
  if (end > 0) {
    CommitHeldWhiteSpace();
    WriteAll(committed_, decided.substr(0, end));
  }
  HoldWhiteSpace(decided.substr(end));
  // The carried bytes move to just before the read area for the next piece.
  std::memmove(ReadArea() - tail, span.data() + span.size() - tail, tail);
  carried_ = tail;
}

std::string_view TrimmingDigest::SkipLeadingWhiteSpace(std::string_view decided) {
  std::size_t position = 0;
  while (position < decided.size()) {
    const std::size_t length = WhiteSpaceAt(decided, position);
    if (length == 0) {
      started_ = true;
      break;
    }
    position += length;
  }
  return decided.substr(position);
}

void TrimmingDigest::HoldWhiteSpace(std::string_view white_space) {
  if (held_.size() + white_space.size() <= kHeldLimit) {
    held_ += white_space;
    return;
  }
  if (!forked_) forked_ = committed_;
  WriteAll(*forked_, held_);
  held_.clear();
  if (white_space.size() > kHeldLimit) {
    WriteAll(*forked_, white_space);
  } else {
    held_ = white_space;
  }
}

void TrimmingDigest::CommitHeldWhiteSpace() {
  if (forked_) {
    committed_ = std::move(*forked_);
    forked_.reset();
  }
  WriteAll(committed_, held_);
  held_.clear();
}

FileDigest DigestStandardInput(const DigestRow& row, ReadObserver* observer, MoreRows more) {
  TrimmingDigest digest(row, more);
  os::EnlargePipe(STDIN_FILENO, kPipeSize);
  FileDigest result;
  for (;;) {
    const ssize_t count = os::Read(STDIN_FILENO, digest.ReadArea(), digest.ReadAreaSize());
    if (count < 0) {
      result.failure = FileFailure::kUnreadable;
      result.error = errno;
      return result;
    }
    if (count == 0) break;
    digest.Consume(static_cast<std::size_t>(count));
    if (observer != nullptr) observer->BytesRead(static_cast<std::uint64_t>(count));
  }
  std::vector<std::string> digests = digest.Finish();
  result.digest = std::move(digests.front());
  result.more_digests.assign(std::make_move_iterator(digests.begin() + 1),
                             std::make_move_iterator(digests.end()));
  return result;
}

}  // namespace multisum::digest
