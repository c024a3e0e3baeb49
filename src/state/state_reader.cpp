#include "state/state_reader.hpp"

#include <limits>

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

StateProblem StateReader::Check(const StateHeader& header, std::string_view list_digest) {
  if (!os::Rewind(fd_.Get())) return StateProblem::kUnreadable;
  lines::LineReader reader(fd_.Get());
  BindingDigest digest;
  std::string_view line;
  // Each line is fed to the digest with the line end the reader took off.
  const auto next = [&](bool feed) {
    const lines::LineReader::Outcome outcome = reader.Next(line);
    if (feed && outcome == lines::LineReader::Outcome::kLine) {
      digest.Write(line);
      digest.Write("\n");
    }
    return outcome;
  };
  using Outcome = lines::LineReader::Outcome;
  Outcome outcome = next(true);
  if (outcome == Outcome::kFailed) return StateProblem::kUnreadable;
  if (outcome != Outcome::kLine) return StateProblem::kNotAState;
  const std::optional<StateHeader> found = ParseHeader(line);
  if (!found) return StateProblem::kNotAState;
  if (*found != header) return StateProblem::kOtherList;
  facts_ = {};
  StateRecord record;
  bool any_good = false;
  for (;;) {
    // The trailer is not part of what its digest covers.
    outcome = reader.Next(line);
    if (outcome == Outcome::kFailed) return StateProblem::kUnreadable;
    if (outcome == Outcome::kEnd) return StateProblem::kTruncated;
    if (outcome == Outcome::kTooLong) return StateProblem::kDamaged;
    if (LooksLikeTrailer(line)) break;
    if (!ParseRecord(line, record)) return StateProblem::kDamaged;
    digest.Write(line);
    digest.Write("\n");
    ++facts_.records;
    if (record.kind != StateRecord::Kind::kGood) continue;
    facts_.good_bytes += record.status.size;
    const std::int64_t verified = NanosecondsOf(record.verified);
    if (!any_good || verified < facts_.earliest) facts_.earliest = verified;
    if (!any_good || verified > facts_.latest) facts_.latest = verified;
    any_good = true;
  }
  const std::optional<StateTrailer> trailer = ParseTrailer(line);
  if (!trailer || trailer->records != facts_.records) return StateProblem::kDamaged;
  if (next(false) != Outcome::kEnd) return StateProblem::kDamaged;
  if (trailer->state_digest != digest.FinishText()) return StateProblem::kDamaged;
  if (trailer->list_digest != list_digest) return StateProblem::kOtherList;
  digest_ = trailer->state_digest;
  return StateProblem::kNone;
}

bool StateReader::Begin() {
  if (!os::Rewind(fd_.Get())) return false;
  reader_.emplace(fd_.Get());
  std::string_view header;
  left_ = facts_.records;
  return reader_->Next(header) == lines::LineReader::Outcome::kLine;
}

bool StateReader::Next(StateRecord& record) {
  if (left_ == 0 || !reader_) return false;
  std::string_view line;
  if (reader_->Next(line) != lines::LineReader::Outcome::kLine || !ParseRecord(line, record)) {
    left_ = 0;
    return false;
  }
  --left_;
  return true;
}

}  // namespace multisum::state
