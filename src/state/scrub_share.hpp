// Which listed files a scrub reads: those whose last good reading is
// oldest, until their recorded sizes make up the share of the good bytes
// asked for. Found in a few passes over the records, each counting bytes
// in a fixed number of spans of time and narrowing to the span where the
// share is reached, so that memory does not grow with the list.
#pragma once

#include <cstdint>
#include <vector>

#include "state/state_record.hpp"

namespace multisum::state {

// A share of the bytes in millionths: 1,000,000 for all of them.
inline constexpr std::uint64_t kWholeShare = 1'000'000;

class ScrubShare {
 public:
  // For good records holding GOOD_BYTES in all, read between EARLIEST and
  // LATEST (nanoseconds, as NanosecondsOf), of which SHARE millionths are
  // to be read.
  ScrubShare(std::uint64_t good_bytes, std::int64_t earliest, std::int64_t latest,
             std::uint64_t share);

  // Whether another pass over the records would narrow the choice.
  bool WantsPass() const;
  // One pass: Count for every good record, in any order, then EndPass.
  void Count(std::int64_t verified, std::uint64_t size);
  void EndPass();

  // Whether the scrub reads the record that comes next in the list's
  // order. Records of no good reading (unknown, or found corrupt) are
  // always read; good ones before the span found are read, and those in it
  // in the list's order while the share is not yet reached. Call once per
  // record, in order, after the passes.
  bool Reads(const StateRecord& record);

 private:
  std::uint64_t SpanWidth() const;

  std::uint64_t budget_;  // bytes to read
  // The span where the budget is reached: [low_, high_], nanoseconds.
  std::int64_t low_;
  std::int64_t high_;
  std::uint64_t bytes_before_ = 0;  // in good records read before LOW_
  std::vector<std::uint64_t> counts_;
  unsigned passes_ = 0;
  std::uint64_t left_in_span_ = 0;  // for Reads
  bool selecting_ = false;
};

}  // namespace multisum::state
