#include "state/state_reader.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "base/os.hpp"
#include "base/replace_calls.hpp"
#include "state/binding.hpp"

namespace multisum::state {

std::string_view ProblemWords(StateProblem problem) {
  switch (problem) {
    case StateProblem::kNone: break;
    case StateProblem::kUnreadable: return "cannot be read";
    case StateProblem::kNotAState: return "is not a state";
    case StateProblem::kOtherList: return "is the state of another list";
    case StateProblem::kTruncated: return "is truncated";
    case StateProblem::kDamaged: return "is damaged";
  }
  return "";
}

std::int64_t NanosecondsOf(os::Timestamp time) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  if (time.seconds > kMost / kSecond - 1) return kMost;
  if (time.seconds < -(kMost / kSecond - 1)) return -kMost;
  return time.seconds * kSecond + time.nanoseconds;
}

namespace {

// The line ends in BYTES, found by a search from one to the next: lines of
// records are long enough for that to beat looking at every byte, and a
// state is counted whole before it serves.
std::uint64_t LineEndsIn(std::string_view bytes) {
  std::uint64_t count = 0;
  const char* end = bytes.data() + bytes.size();
  for (const char* at = bytes.data();
       (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at))));
       ++at) {
    ++count;
  }
  return count;
}

// Bytes read at the start for the first line, and at the end for the last:
// far more than either takes.
constexpr std::size_t kHeadRead = 512;
constexpr std::size_t kTailRead = 4096;
constexpr std::size_t kChunk = 256 * 1024;

// Up to SIZE bytes of FD from OFFSET on: fewer at its end; none when a read
// fails.
std::optional<std::string> ReadAt(int fd, off_t offset, std::size_t size) {
  if (!os::SeekTo(fd, offset)) return std::nullopt;
  std::string bytes(size, '\0');
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t count = os::Read(fd, bytes.data() + filled, size - filled);
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace

StateProblem StateReader::Check(const StateHeader& header, std::string_view list_digest) {
  struct stat status {};
  if (!os::StatusOfOpenFile(fd_.Get(), status)) return StateProblem::kUnreadable;
  const auto size = static_cast<std::size_t>(status.st_size);
  // The first line names the format, the command and the record end.
  const std::optional<std::string> head = ReadAt(fd_.Get(), 0, std::min(size, kHeadRead));
  if (!head) return StateProblem::kUnreadable;
  const std::size_t header_end = head->find('\n');
  if (header_end == std::string::npos) return StateProblem::kNotAState;
  const std::optional<StateHeader> found = ParseHeader(std::string_view(*head).substr(0, header_end));
  if (!found) return StateProblem::kNotAState;
  if (*found != header) return StateProblem::kOtherList;
  // The last line is the trailer, the last line end its own.
  const std::size_t tail_start = size - std::min(size, kTailRead);
  const std::optional<std::string> tail =
      ReadAt(fd_.Get(), static_cast<off_t>(tail_start), size - tail_start);
  if (!tail || tail->size() != size - tail_start) return StateProblem::kUnreadable;
  std::string_view last(*tail);
  if (last.ends_with('\n')) last.remove_suffix(1);
  const std::size_t line_end = last.rfind('\n');
  if (line_end == std::string_view::npos && tail_start > 0) return StateProblem::kTruncated;
  last.remove_prefix(line_end == std::string_view::npos ? 0 : line_end + 1);
  const std::size_t trailer_start = tail_start + static_cast<std::size_t>(last.data() - tail->data());
  if (trailer_start <= header_end) return StateProblem::kTruncated;
  if (!LooksLikeTrailer(last)) {
    // Cut within a record, the state is damaged rather than short.
    StateRecord record;
    return ParseRecord(last, record) ? StateProblem::kTruncated : StateProblem::kDamaged;
  }
  const std::optional<StateTrailer> trailer = ParseTrailer(last);
  if (!trailer) return StateProblem::kDamaged;
  // Everything before the trailer, in large pieces: its digest, and its
  // lines, the first line and one for each record.
  BindingDigest digest;
  std::uint64_t lines = 0;
  if (!os::SeekTo(fd_.Get(), 0)) return StateProblem::kUnreadable;
  std::string chunk(kChunk, '\0');
  for (std::size_t done = 0; done < trailer_start;) {
    const ssize_t count =
        os::Read(fd_.Get(), chunk.data(), std::min(kChunk, trailer_start - done));
    if (count <= 0) return StateProblem::kUnreadable;
    const std::string_view piece(chunk.data(), static_cast<std::size_t>(count));
    digest.Write(piece);
    lines += LineEndsIn(piece);
    done += piece.size();
  }
  records_ = lines - 1;
  if (trailer->records != records_) return StateProblem::kDamaged;
  if (trailer->state_digest != digest.FinishText()) return StateProblem::kDamaged;
  if (trailer->list_digest != list_digest) return StateProblem::kOtherList;
  digest_ = trailer->state_digest;
  return StateProblem::kNone;
}

StateFacts StateReader::Survey() {
  StateFacts facts;
  StateRecord record;
  bool any_good = false;
  if (!Begin()) return facts;
  while (Next(record)) {
    ++facts.records;
    if (record.kind != StateRecord::Kind::kGood) continue;
    facts.good_bytes += record.status.size;
    const std::int64_t verified = NanosecondsOf(record.verified);
    if (!any_good || verified < facts.earliest) facts.earliest = verified;
    if (!any_good || verified > facts.latest) facts.latest = verified;
    any_good = true;
  }
  return facts;
}

bool StateReader::Begin() {
  if (!os::Rewind(fd_.Get())) return false;
  reader_.emplace(fd_.Get());
  line_ = {};
  std::string_view header;
  left_ = records_;
  return reader_->Next(header) == lines::LineReader::Outcome::kLine;
}

bool StateReader::Next(StateRecord& record) {
  if (left_ == 0 || !reader_) return false;
  if (reader_->Next(line_) != lines::LineReader::Outcome::kLine || !ParseRecord(line_, record, name_at_)) {
    left_ = 0;
    line_ = {};
    return false;
  }
  --left_;
  return true;
}

}  // namespace multisum::state
