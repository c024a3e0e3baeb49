// The processors a process may run on: the group paths taken from
// /proc/self/cgroup and the quotas taken from the groups' files.
#include "base/processors.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "support/case_names.hpp"

namespace multisum::os {
namespace {

// Checks how control-group text becomes a processor count. The first tests pick a group's path out
// of a membership listing, the next ones divide a quota by its period, and all of these work on
// literal strings, so their results do not depend on the machine. An empty optional stands for
// both "no such group" and "no usable limit". The last test alone asks the running system and can
// therefore check bounds only.
constexpr std::string_view kUnifiedOnly = "0::/user.slice/user-1000.slice/session-2.scope\n";
constexpr std::string_view kHybrid =
    "12:pids:/\n"
    "4:memory:/jobs/build\n"
    "3:cpu,cpuacct:/jobs/build\n"
    "2:cpuset:/\n"
    "1:name=systemd:/jobs/build\n"
    "0::/jobs/build\n";
// cpu and cpuacct sit on different paths here, so taking the wrong line would give "/a" instead of
// "/b"; there is also no line with id 0.
constexpr std::string_view kSeparate = "5:cpuacct:/a\n4:cpu:/b\n1:name=systemd:/\n";

TEST(GroupPathTest, UnifiedIsTheLineWithIdZeroAndNoControllers) {
  EXPECT_EQ(UnifiedGroupPath(kUnifiedOnly), "/user.slice/user-1000.slice/session-2.scope");
  EXPECT_EQ(UnifiedGroupPath(kHybrid), "/jobs/build");
  EXPECT_EQ(UnifiedGroupPath(kSeparate), std::nullopt);
  EXPECT_EQ(UnifiedGroupPath(""), std::nullopt);
  // A path may hold colons of its own: everything after the second counts.
  EXPECT_EQ(UnifiedGroupPath("0::/odd:name"), "/odd:name");
}

TEST(GroupPathTest, CpuIsTheLineWhoseControllersNameCpu) {
  EXPECT_EQ(CpuGroupPath(kHybrid), "/jobs/build");
  // "cpuacct" and "cpuset" are other controllers.
  EXPECT_EQ(CpuGroupPath(kSeparate), "/b");
  EXPECT_EQ(CpuGroupPath("3:cpuset:/\n2:cpuacct:/x\n0::/"), std::nullopt);
  EXPECT_EQ(CpuGroupPath(kUnifiedOnly), std::nullopt);
  // A line without the fields is skipped rather than ending the search, and cpu is found although
  // it is second in its list.
  EXPECT_EQ(CpuGroupPath("garbage without fields\n1:cpuacct,cpu:/c"), "/c");
}

struct QuotaCase {
  std::string text;
  std::optional<unsigned> processors;
};

// GoogleTest finds this by argument-dependent lookup; PrintToString escapes the newline, which
// keeps a failure message on one line.
void PrintTo(const QuotaCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class CpuMaxTest : public ::testing::TestWithParam<QuotaCase> {};

TEST_P(CpuMaxTest, IsTheQuotaOverThePeriodRoundedUp) {
  EXPECT_EQ(ProcessorsOfCpuMax(GetParam().text), GetParam().processors);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CpuMaxTest,
    ::testing::Values(QuotaCase{"max 100000\n", std::nullopt},
                      QuotaCase{"200000 100000\n", 2u}, QuotaCase{"150000 100000\n", 2u},
                      QuotaCase{"100001 100000", 2u}, QuotaCase{"50000 100000\n", 1u},
                      QuotaCase{"1000 100000\n", 1u}, QuotaCase{"1600000 100000\n", 16u},
                      QuotaCase{"0 100000\n", std::nullopt}, QuotaCase{"100000 0\n", std::nullopt},
                      QuotaCase{"-1 100000\n", std::nullopt}, QuotaCase{"", std::nullopt},
                      QuotaCase{"100000\n", std::nullopt},
                      QuotaCase{"100000  100000\n", std::nullopt},
                      QuotaCase{"12x 100000\n", std::nullopt}),
    test::NameByBytes(&QuotaCase::text));

TEST(CfsQuotaTest, IsTheQuotaOverThePeriodRoundedUpAndNegativeIsNone) {
  EXPECT_EQ(ProcessorsOfCfsQuota("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(ProcessorsOfCfsQuota("300000\n", "100000\n"), 3u);
  EXPECT_EQ(ProcessorsOfCfsQuota("250000\n", "100000\n"), 3u);
  EXPECT_EQ(ProcessorsOfCfsQuota("20000\n", "100000\n"), 1u);
  EXPECT_EQ(ProcessorsOfCfsQuota("300000\n", "0\n"), std::nullopt);
  EXPECT_EQ(ProcessorsOfCfsQuota("", "100000\n"), std::nullopt);
}

// The figure of the machine itself: at least one, and no more than the
// processors the system has.
TEST(UsableProcessorsTest, IsAtLeastOneAndAtMostTheProcessorsOnline) {
  const unsigned processors = UsableProcessors();
  EXPECT_GE(processors, 1u);
  // hardware_concurrency may return 0 when the count is unknown; the figure is then compared with
  // itself, so the upper bound passes.
  EXPECT_LE(processors, std::thread::hardware_concurrency() == 0
                            ? processors
                            : std::thread::hardware_concurrency());
}

}  // namespace
}  // namespace multisum::os
