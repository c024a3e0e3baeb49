// The value of the job count option: decimal digits up to the limit.
#include "cli/job_count.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/case_names.hpp"

namespace multisum::cli {
namespace {

struct JobCase {
  std::string text;
  // Empty when the text must be refused, which keeps a refusal apart from "0", an accepted value.
  std::optional<unsigned> jobs;
};

// GoogleTest finds this by argument-dependent lookup. PrintToString quotes and escapes the text,
// so blanks and a NUL byte show in a failure message.
void PrintTo(const JobCase& c, std::ostream* os) { *os << ::testing::PrintToString(c.text); }

class ParseJobCountTest : public ::testing::TestWithParam<JobCase> {};

TEST_P(ParseJobCountTest, TakesDecimalDigitsUpToTheLimit) {
  EXPECT_EQ(ParseJobCount(GetParam().text), GetParam().jobs);
}

// 1024 is the last value taken and 1025 the first refused. 4294967297 is 2^32 + 1, which would
// pass as 1 if it wrapped in 32 bits. The explicit length 2 keeps the NUL, without which the text
// would be a valid "2".
INSTANTIATE_TEST_SUITE_P(
    Values, ParseJobCountTest,
    ::testing::Values(JobCase{"0", 0u}, JobCase{"1", 1u}, JobCase{"8", 8u},
                      JobCase{"007", 7u}, JobCase{"1024", 1024u},
                      JobCase{"1025", std::nullopt}, JobCase{"4294967297", std::nullopt},
                      JobCase{"99999999999999999999999", std::nullopt},
                      JobCase{"", std::nullopt}, JobCase{"-1", std::nullopt},
                      JobCase{"+2", std::nullopt}, JobCase{" 2", std::nullopt},
                      JobCase{"2 ", std::nullopt}, JobCase{"2x", std::nullopt},
                      JobCase{"0x10", std::nullopt}, JobCase{"1e3", std::nullopt},
                      JobCase{"two", std::nullopt}, JobCase{std::string("2\0", 2), std::nullopt},
                      JobCase{"\xd9\xa3", std::nullopt}),
    test::NameByBytes(&JobCase::text));

}  // namespace
}  // namespace multisum::cli
