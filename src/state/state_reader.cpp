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
  using Outcome = lines::LineReader::Outcome;
  Outcome outcome = reader.Next(line);
  if (outcome == Outcome::kFailed) return StateProblem::kUnreadable;
  if (outcome != Outcome::kLine) return StateProblem::kNotAState;
  const std::optional<StateHeader> found = ParseHeader(line);
  if (!found) return StateProblem::kNotAState;
  if (*found != header) return StateProblem::kOtherList;
  digest.Write(line);
  digest.Write("\n");
  records_ = 0;
  // The record before the end, should the trailer be missing: cut within
  // it, the state is damaged rather than short.
  std::string last;
  for (;;) {
    // Each line is fed to the digest with the line end the reader took
    // off; the trailer is not part of what its digest covers.
    outcome = reader.Next(line);
    if (outcome == Outcome::kFailed) return StateProblem::kUnreadable;
    if (outcome == Outcome::kTooLong) return StateProblem::kDamaged;
    if (outcome == Outcome::kEnd) {
      StateRecord record;
      const bool whole = records_ == 0 || ParseRecord(last, record);
      return whole ? StateProblem::kTruncated : StateProblem::kDamaged;
    }
    if (LooksLikeTrailer(line)) break;
    digest.Write(line);
    digest.Write("\n");
    last.assign(line);
    ++records_;
  }
  const std::optional<StateTrailer> trailer = ParseTrailer(line);
  if (!trailer || trailer->records != records_) return StateProblem::kDamaged;
  if (reader.Next(line) != Outcome::kEnd) return StateProblem::kDamaged;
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
  std::string_view header;
  left_ = records_;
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
