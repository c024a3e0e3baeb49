// The rule that decides when a listed file is taken as unchanged without a
// reading, and what a reading that found other bytes means.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "state/trust.hpp"
#include "support/case_names.hpp"

namespace multisum::state {
namespace {

using os::FileStatus;
using os::Timestamp;

// Steps and fractions of a second are counted in nanoseconds here, so a whole second is
// 1,000,000,000 of them.
constexpr std::int64_t kSecond = 1'000'000'000;

struct ResolutionCase {
  Timestamp time;
  std::int64_t step;
};

// GoogleTest finds this overload by the argument's type and uses it when it prints the parameter;
// without it the struct would show as raw bytes.
void PrintTo(const ResolutionCase& c, std::ostream* os) {
  *os << c.time.seconds << " s " << c.time.nanoseconds << " ns, a multiple of " << c.step << " ns";
}

// The time the case gives, as "1700000001s123456789ns" or "Minus3s0ns".
std::string TimeName(const ::testing::TestParamInfo<ResolutionCase>& info) {
  // GoogleTest takes only letters, digits and underscores in a parameter's name, so the sign of a
  // negative time is spelled out. The names must also differ from one another within the suite.
  const Timestamp time = info.param.time;
  return (time.seconds < 0 ? "Minus" : "") + std::to_string(time.seconds < 0 ? -time.seconds : time.seconds) +
         "s" + std::to_string(time.nanoseconds) + "ns";
}

class ResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ResolutionTest, IsTheCoarsestStepTheTimeIsAMultipleOf) {
  EXPECT_EQ(os::ResolutionOf(GetParam().time), GetParam().step);
}

// The expected steps are powers of ten up to one second, then two seconds: 123456780 ns is also a
// multiple of 20, yet its step is 10. An odd whole second such as 1700000001 or -3 gives one
// second, an even one gives two. Zero, a multiple of everything, stops at two seconds as well.
INSTANTIATE_TEST_SUITE_P(
    Steps, ResolutionTest,
    ::testing::Values(ResolutionCase{{1700000001, 123456789}, 1},
                      ResolutionCase{{1700000001, 123456780}, 10},
                      ResolutionCase{{1700000001, 123456000}, 1'000},
                      ResolutionCase{{1700000001, 120000000}, 10'000'000},
                      ResolutionCase{{1700000001, 0}, kSecond},
                      ResolutionCase{{1700000002, 0}, 2 * kSecond},
                      ResolutionCase{{-3, 0}, kSecond}, ResolutionCase{{0, 0}, 2 * kSecond}),
    TimeName);

struct OlderCase {
  const char* what;
  Timestamp file_time;
  Timestamp reading;
  bool older;
};

void PrintTo(const OlderCase& c, std::ostream* os) { *os << c.what; }

class OlderThanReadingTest : public ::testing::TestWithParam<OlderCase> {};

TEST_P(OlderThanReadingTest, ComparesAtTheCoarserResolution) {
  const OlderCase& c = GetParam();
  EXPECT_EQ(os::OlderThanReading(c.file_time, c.reading), c.older) << c.what;
}

// A file time of 100 s 4000000 ns is a multiple of a millisecond, so a reading at 4999999 ns falls
// back to 4000000 ns, the same tick, and the file is not older. Ticks are cut downwards even
// before the epoch: with two-second steps, -1 s 500 ns belongs to the tick at -2 s, where rounding
// towards zero would give 0 and wrongly call the file older.
INSTANTIATE_TEST_SUITE_P(
    Cases, OlderThanReadingTest,
    ::testing::Values(
        OlderCase{"a nanosecond before, on a fine file system", {100, 999999998}, {100, 999999999},
                  true},
        OlderCase{"the same moment", {100, 5}, {100, 5}, false},
        OlderCase{"after the reading began", {100, 7}, {100, 5}, false},
        OlderCase{"a whole second kept: the reading's second is its tick", {100, 0}, {100, 999},
                  false},
        OlderCase{"a whole second kept, the second before", {99, 0}, {100, 1}, true},
        OlderCase{"two seconds kept: 100 and 101 share a tick", {100, 0}, {101, 500}, false},
        OlderCase{"two seconds kept, the tick before", {100, 0}, {102, 0}, true},
        OlderCase{"milliseconds kept", {100, 4000000}, {100, 4999999}, false},
        OlderCase{"before the epoch, the same tick", {-2, 0}, {-1, 500}, false},
        OlderCase{"before the epoch, the tick before", {-2, 0}, {0, 500}, true}),
    test::NameByTitle(&OlderCase::what));

// The fractions use all nine digits, so both times have a resolution of one nanosecond, and each
// field has its own value.
FileStatus Status() {
  return {.size = 4096,
          .modified = {1700000000, 111111111},
          .changed = {1700000000, 222222222},
          .device = 2049,
          .inode = 131074};
}

// The reading begins more than 99 seconds after both times in the status, far beyond the coarsest
// tick of two seconds, so this record passes the time check until a case alters it.
StateRecord Good() {
  StateRecord record;
  record.kind = StateRecord::Kind::kGood;
  record.name = "a";
  record.status = Status();
  record.verified = {1700000100, 0};
  return record;
}

// The whole mask is compared, so a flag set for a field that did not move fails the test just as a
// missing one does.
TEST(DifferencesOf, NamesEachFieldThatMoved) {
  FileStatus now = Status();
  EXPECT_EQ(DifferencesOf(Status(), now), kSameStatus);
  now.size = 1;
  now.inode = 7;
  EXPECT_EQ(DifferencesOf(Status(), now), kSizeDiffers | kInodeDiffers);
  // Starts again from the equal status, so that the size and inode flags of the step before do not
  // carry over.
  now = Status();
  now.modified.nanoseconds += 1;
  now.changed.seconds += 1;
  now.device = 1;
  EXPECT_EQ(DifferencesOf(Status(), now), kModifiedDiffers | kChangedDiffers | kDeviceDiffers);
}

struct TrustCase {
  const char* what;
  StateRecord record;
  FileStatus now;
  bool trusted;
};

// Starts from a record and a present status that agree, then lets the case alter either side. The
// parameter is a plain function pointer, so the lambdas passed must capture nothing.
TrustCase Altered(const char* what, void (*alter)(StateRecord&, FileStatus&), bool trusted) {
  TrustCase c{what, Good(), Status(), trusted};
  alter(c.record, c.now);
  return c;
}

void PrintTo(const TrustCase& c, std::ostream* os) { *os << c.what; }

class MayTrustTest : public ::testing::TestWithParam<TrustCase> {};

TEST_P(MayTrustTest, TrustsOnlyAGoodRecordOfTheSameStatusFromBeforeItsReading) {
  const TrustCase& c = GetParam();
  EXPECT_EQ(MayTrust(c.record, c.now), c.trusted) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MayTrustTest,
    ::testing::Values(
        Altered("all the same", [](StateRecord&, FileStatus&) {}, true),
        Altered("size", [](StateRecord&, FileStatus& now) { now.size += 1; }, false),
        Altered("modification time", [](StateRecord&, FileStatus& now) { now.modified.seconds -= 1; },
                false),
        Altered("change time", [](StateRecord&, FileStatus& now) { now.changed.nanoseconds += 1; },
                false),
        Altered("device", [](StateRecord&, FileStatus& now) { now.device += 1; }, false),
        Altered("inode: a copy", [](StateRecord&, FileStatus& now) { now.inode += 1; }, false),
        Altered("unknown record", [](StateRecord& r, FileStatus&) { r.kind = StateRecord::Kind::kUnknown; },
                false),
        Altered("found corrupt", [](StateRecord& r, FileStatus&) { r.kind = StateRecord::Kind::kCorrupt; },
                false),
        Altered("written in the tick of its reading",
                [](StateRecord& r, FileStatus& now) {
                  // Record and present status get the same time, so no difference shows and only
                  // the tick shared with the reading can refuse trust.
                  r.status.modified = r.verified;
                  now.modified = r.verified;
                },
                false),
        Altered("changed after its reading began",
                [](StateRecord& r, FileStatus& now) {
                  // The change time alone lies five seconds after the reading began; the
                  // modification time is still older, so both times have to be checked.
                  r.status.changed = {r.verified.seconds + 5, 0};
                  now.changed = r.status.changed;
                },
                false),
        Altered("whole seconds, the reading in the same second",
                [](StateRecord& r, FileStatus& now) {
                  // 1700000099 is odd, so its step is one second. The reading at .8 of that second
                  // falls in the same tick, although a plain comparison would call the file 0.8
                  // seconds older.
                  r.status.modified = r.status.changed = {1700000099, 0};
                  now.modified = now.changed = r.status.modified;
                  r.verified = {1700000099, 800000000};
                },
                false)),
    test::NameByTitle(&TrustCase::what));

struct JudgeCase {
  const char* what;
  StateRecord record;
  FileStatus now;
  bool matched;
  Verdict verdict;
};

// Like Altered, with the outcome of the reading added: matched tells whether the content agreed.
JudgeCase Judged(const char* what, void (*alter)(StateRecord&, FileStatus&), bool matched,
                 Verdict verdict) {
  JudgeCase c{what, Good(), Status(), matched, verdict};
  alter(c.record, c.now);
  return c;
}

void PrintTo(const JudgeCase& c, std::ostream* os) { *os << c.what; }

class JudgeTest : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(JudgeTest, TellsRotFromAnEdit) {
  const JudgeCase& c = GetParam();
  EXPECT_EQ(Judge(c.record, c.now, c.matched), c.verdict) << c.what;
}

// A match wins whatever the record or status says. Otherwise a good record with the same size and
// modification time means corruption, and a move in either means an edit. A change time 50 seconds
// later still gives kCorrupt, though one nanosecond is enough for MayTrust to refuse. With an
// unknown record, or a modification time in the tick of its reading, there is nothing to tell rot
// from an edit by, hence kMismatched.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeTest,
    ::testing::Values(
        Judged("the content matches", [](StateRecord&, FileStatus& now) { now.size = 1; }, true,
               Verdict::kMatched),
        Judged("other bytes, nothing written", [](StateRecord&, FileStatus&) {}, false,
               Verdict::kCorrupt),
        Judged("other bytes, times set back: the change time does not count",
               [](StateRecord&, FileStatus& now) { now.changed.seconds += 50; }, false,
               Verdict::kCorrupt),
        Judged("other bytes, another size", [](StateRecord&, FileStatus& now) { now.size += 1; },
               false, Verdict::kChanged),
        Judged("other bytes, written later",
               [](StateRecord&, FileStatus& now) { now.modified.seconds += 1; }, false,
               Verdict::kChanged),
        Judged("other bytes, no record",
               [](StateRecord& r, FileStatus&) { r.kind = StateRecord::Kind::kUnknown; }, false,
               Verdict::kMismatched),
        Judged("other bytes, the record's time was racy",
               [](StateRecord& r, FileStatus& now) { now.modified = r.status.modified = r.verified; },
               false, Verdict::kMismatched),
        Judged("found corrupt before, still so",
               [](StateRecord& r, FileStatus&) { r.kind = StateRecord::Kind::kCorrupt; }, false,
               Verdict::kCorrupt),
        Judged("found corrupt before, restored",
               [](StateRecord& r, FileStatus& now) {
                 // An earlier finding of corruption does not stick: the new inode stands for a
                 // file put back in place, and its matching content clears the verdict.
                 r.kind = StateRecord::Kind::kCorrupt;
                 now.inode += 1;
               },
               true, Verdict::kMatched)),
    test::NameByTitle(&JudgeCase::what));

}  // namespace
}  // namespace multisum::state
