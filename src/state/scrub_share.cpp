#include "state/scrub_share.hpp"

#include <algorithm>

#include "state/state_reader.hpp"

namespace multisum::state {
namespace {

// Spans per pass: 512 KiB of counts, and two passes narrow a month of
// readings to spans of under a millisecond.
constexpr std::size_t kSpans = 65536;
constexpr unsigned kMostPasses = 3;

std::uint64_t ShareOf(std::uint64_t bytes, std::uint64_t share) {
  if (share >= kWholeShare) return bytes;
  // Rounded up, so that a share of a little always reads something; in two
  // parts, so that no product overflows.
  return bytes / kWholeShare * share + (bytes % kWholeShare * share + kWholeShare - 1) / kWholeShare;
}

}  // namespace

ScrubShare::ScrubShare(std::uint64_t good_bytes, std::int64_t earliest, std::int64_t latest,
                       std::uint64_t share)
    : budget_(ShareOf(good_bytes, share)), low_(earliest), high_(latest) {}

std::uint64_t ScrubShare::SpanWidth() const {
  const auto range = static_cast<std::uint64_t>(high_) - static_cast<std::uint64_t>(low_) + 1;
  return range / kSpans + (range % kSpans != 0 ? 1 : 0);
}

bool ScrubShare::WantsPass() const {
  return budget_ > 0 && passes_ < kMostPasses && high_ > low_;
}

void ScrubShare::Count(std::int64_t verified, std::uint64_t size) {
  if (counts_.empty()) counts_.assign(kSpans, 0);
  if (verified < low_) {
    // Only in the first pass is anything outside the span; later passes
    // count what lies before it anew.
    return;
  }
  if (verified > high_) return;
  const std::uint64_t offset =
      static_cast<std::uint64_t>(verified) - static_cast<std::uint64_t>(low_);
  counts_[offset / SpanWidth()] += size;
}

void ScrubShare::EndPass() {
  ++passes_;
  const std::uint64_t width = SpanWidth();
  const auto low = static_cast<std::uint64_t>(low_);
  const std::uint64_t last = static_cast<std::uint64_t>(high_) - low;  // offset of HIGH_
  std::uint64_t before = bytes_before_;
  std::size_t span = 0;
  while (span + 1 < counts_.size() && before + counts_[span] < budget_) before += counts_[span++];
  const std::uint64_t start = span * width;
  const std::uint64_t end = std::min(last, start + width - 1);
  low_ = static_cast<std::int64_t>(low + start);
  high_ = static_cast<std::int64_t>(low + end);
  bytes_before_ = before;
  counts_.clear();
}

bool ScrubShare::Reads(const StateRecord& record) {
  if (record.kind != StateRecord::Kind::kGood) return true;
  if (!selecting_) {
    selecting_ = true;
    left_in_span_ = budget_ > bytes_before_ ? budget_ - bytes_before_ : 0;
  }
  if (budget_ == 0) return false;
  const std::int64_t verified = NanosecondsOf(record.verified);
  if (verified < low_) return true;
  if (verified > high_ || left_in_span_ == 0) return false;
  left_in_span_ = record.status.size >= left_in_span_ ? 0 : left_in_span_ - record.status.size;
  return true;
}

}  // namespace multisum::state
