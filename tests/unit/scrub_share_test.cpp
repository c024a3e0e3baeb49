// The choice of the files a scrub reads: the oldest readings first, until
// the share of the bytes is reached, whatever the spread of the times.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "state/scrub_share.hpp"
#include "state/state_reader.hpp"
#include "support/case_names.hpp"

namespace multisum::state {
namespace {

StateRecord Good(std::int64_t verified_ns, std::uint64_t size) {
  StateRecord record;
  record.kind = StateRecord::Kind::kGood;
  record.verified = {verified_ns / 1'000'000'000, static_cast<std::int32_t>(verified_ns % 1'000'000'000)};
  record.status.size = size;
  return record;
}

// The records a scrub of SHARE millionths reads, by their place in RECORDS.
std::vector<bool> Chosen(const std::vector<StateRecord>& records, std::uint64_t share,
                         unsigned* passes = nullptr) {
  std::uint64_t bytes = 0;
  std::int64_t earliest = INT64_MAX;
  std::int64_t latest = INT64_MIN;
  for (const StateRecord& record : records) {
    if (record.kind != StateRecord::Kind::kGood) continue;
    bytes += record.status.size;
    earliest = std::min(earliest, NanosecondsOf(record.verified));
    latest = std::max(latest, NanosecondsOf(record.verified));
  }
  ScrubShare scrub(bytes, earliest, latest, share);
  unsigned count = 0;
  while (scrub.WantsPass()) {
    for (const StateRecord& record : records) {
      if (record.kind == StateRecord::Kind::kGood) {
        scrub.Count(NanosecondsOf(record.verified), record.status.size);
      }
    }
    scrub.EndPass();
    ++count;
  }
  if (passes != nullptr) *passes = count;
  std::vector<bool> chosen;
  for (const StateRecord& record : records) chosen.push_back(scrub.Reads(record));
  return chosen;
}

std::uint64_t BytesOf(const std::vector<StateRecord>& records, const std::vector<bool>& chosen) {
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (chosen[i]) bytes += records[i].status.size;
  }
  return bytes;
}

struct Spread {
  const char* what;
  std::int64_t range_ns;
};

void PrintTo(const Spread& spread, std::ostream* os) {
  *os << "records verified over " << spread.what << " (" << spread.range_ns << " ns)";
}

class ScrubShareTest : public ::testing::TestWithParam<Spread> {};

TEST_P(ScrubShareTest, ReadsTheOldestUntilTheShareIsReached) {
  std::mt19937_64 random(7);
  const std::int64_t base = 1'700'000'000'000'000'000;
  std::vector<StateRecord> records;
  for (int i = 0; i < 5000; ++i) {
    const auto offset = static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(GetParam().range_ns));
    records.push_back(Good(base + offset, 1 + random() % 5'000'000));
  }
  const std::uint64_t total = BytesOf(records, std::vector<bool>(records.size(), true));
  for (std::uint64_t share : {1'000u, 100'000u, 333'333u, 1'000'000u}) {
    const std::vector<bool> chosen = Chosen(records, share);
    const std::uint64_t wanted = total / 1'000'000 * share + (total % 1'000'000 * share) / 1'000'000;
    const std::uint64_t read = BytesOf(records, chosen);
    EXPECT_GE(read, wanted) << share;
    // No more than the one record that crosses the share beyond it.
    EXPECT_LE(read, wanted + 5'000'000) << share;
    // Every record left unread is no older than any record read, but for
    // ties within the narrowest span found.
    std::int64_t newest_read = INT64_MIN;
    std::int64_t oldest_unread = INT64_MAX;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const std::int64_t verified = NanosecondsOf(records[i].verified);
      if (chosen[i]) newest_read = std::max(newest_read, verified);
      if (!chosen[i]) oldest_unread = std::min(oldest_unread, verified);
    }
    // Ties within the narrowest span found may go either way.
    if (share < 1'000'000) {
      EXPECT_GE(oldest_unread - newest_read, -GetParam().range_ns / 65536 / 65536 - 1) << share;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Spreads, ScrubShareTest,
                         ::testing::Values(Spread{"a second", 1'000'000'000},
                                           Spread{"a month", 2'592'000'000'000'000},
                                           Spread{"ten years", 315'360'000'000'000'000}),
                         test::NameByTitle(&Spread::what));

TEST(ScrubShare, TakesTiesInTheListsOrder) {
  std::vector<StateRecord> records(10, Good(5, 100));
  unsigned passes = 0;
  const std::vector<bool> chosen = Chosen(records, 250'000, &passes);
  EXPECT_EQ(passes, 0u);
  EXPECT_EQ(chosen, (std::vector<bool>{true, true, true, false, false, false, false, false,
                                       false, false}));
}

TEST(ScrubShare, AlwaysReadsWhatHasNoGoodReading) {
  std::vector<StateRecord> records = {Good(5, 100), Good(6, 100), Good(7, 100)};
  records.insert(records.begin() + 1, StateRecord{});
  records.push_back(StateRecord{StateRecord::Kind::kCorrupt, "c", {}, {9, 0}});
  EXPECT_EQ(Chosen(records, 0), (std::vector<bool>{false, true, false, false, true}));
  EXPECT_EQ(Chosen(records, 1), (std::vector<bool>{true, true, false, false, true}));
}

TEST(ScrubShare, OverRepeatedRunsReadsEveryFile) {
  // Each run records its readings as newer than all before: ten runs of a
  // tenth read each file once.
  std::vector<StateRecord> records;
  for (int i = 0; i < 1000; ++i) records.push_back(Good(1000 + (i * 7919) % 1000, 1 + i % 13));
  std::vector<int> reads(records.size(), 0);
  for (int run = 0; run < 10; ++run) {
    const std::vector<bool> chosen = Chosen(records, 100'000);
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (!chosen[i]) continue;
      ++reads[i];
      records[i].verified = {1 + run, 0};
      records[i].verified.seconds += 1'000'000;
    }
  }
  EXPECT_EQ(std::count(reads.begin(), reads.end(), 0), 0);
  EXPECT_LE(*std::max_element(reads.begin(), reads.end()), 2);
}

}  // namespace
}  // namespace multisum::state
