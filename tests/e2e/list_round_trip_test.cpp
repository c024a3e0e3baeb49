// A list that the program writes verifies exactly the files it names, for
// any file names: random names of any bytes but "/" and NUL, line ends,
// carriage returns and backslashes among them, first in byte order or not.
// After one file changes, verification fails on that file and no other.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "lines/checksum_line.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

// Bytes that break lines, escapes and patterns weigh heavily; any other
// byte but "/" and NUL may come too.
std::string RandomName(std::mt19937& random) {
  static const std::string kTricky = "\r\n\\ *?[]-.b";
  std::uniform_int_distribution<int> length(1, 6);
  std::uniform_int_distribution<int> pick(0, 3);
  std::uniform_int_distribution<int> tricky(0, static_cast<int>(kTricky.size()) - 1);
  std::uniform_int_distribution<int> any(1, 255);
  std::string name;
  for (int n = length(random); static_cast<int>(name.size()) < n;) {
    char byte = pick(random) == 0 ? static_cast<char>(any(random)) : kTricky[tricky(random)];
    if (byte != '/') name += byte;
  }
  return name == "." || name == ".." ? name + "x" : name;
}

// The report line of NAME as verification writes it.
std::string Report(const std::string& name, const std::string& outcome) {
  return lines::NameForLine(name) + ": " + outcome + "\n";
}

class ListRoundTripTest : public ::testing::TestWithParam<const char*> {
 protected:
  ListRoundTripTest() : program_(dir_.LinkProgram("sha256sum")) {}

  Outcome Run(const Names& arguments) const {
    Names all{"sha256sum"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    if (std::string(GetParam()) != "1") all.insert(all.begin() + 1, {"-jobs", GetParam()});
    return Execute({.program = program_, .arguments = all, .directory = dir_ / "fx"});
  }

  TempDir dir_;
  std::string program_;
};

TEST_P(ListRoundTripTest, EveryNameVerifiesAndOnlyTheChangedFileFails) {
  std::mt19937 random(20261216);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    dir_.MakeDirectory("fx");
    std::set<std::string> names;
    // Every other round the byte-order first name ends in a carriage
    // return, which once made the reader take the whole list for CR LF.
    if (round % 2 == 0) names.insert("\r");
    while (names.size() < 8) names.insert(RandomName(random));
    for (const std::string& name : names) dir_.WriteFile("fx/" + name, "content of " + name);

    for (const char* form : {"-t", "-b", "-tag"}) {
      SCOPED_TRACE(form);
      const Outcome written = Run({form, "*"});
      ASSERT_EQ(written.exit_status, 0);
      dir_.WriteFile("SUMS", written.out);
      std::string all_ok;
      for (const std::string& name : names) all_ok += Report(name, "OK");
      const Outcome verified = Run({"-c", "../SUMS"});
      EXPECT_EQ(verified.out, all_ok);
      EXPECT_EQ(verified.exit_status, 0);

      const std::string& changed =
          *std::next(names.begin(), static_cast<long>(random() % names.size()));
      dir_.WriteFile("fx/" + changed, "TAMPERED");
      std::string expected;
      for (const std::string& name : names) {
        expected += Report(name, name == changed ? "FAILED" : "OK");
      }
      const Outcome failed = Run({"-c", "../SUMS"});
      EXPECT_EQ(failed.out, expected);
      EXPECT_EQ(failed.exit_status, 1);
      dir_.WriteFile("fx/" + changed, "content of " + changed);
    }
    std::filesystem::remove_all(dir_ / "fx");
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, ListRoundTripTest, ::testing::Values("1", "3"),
                         [](const ::testing::TestParamInfo<const char*>& jobs) {
                           return std::string(jobs.param);
                         });

}  // namespace
}  // namespace multisum::test
