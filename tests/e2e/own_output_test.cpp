// -audit and -update never read their own report: the file standard output
// writes to gets no line, and a list that is that file is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/checksums.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

struct OwnOutputCase {
  std::string title;
  std::string list;          // the bytes of SUMS
  Names arguments;           // after "md5sum"
  std::string output;        // the file standard output writes to
  std::string report;        // what it holds after the run
  std::string err;
  int status;
  std::string list_after;    // the bytes of SUMS after the run
};

TEST(OwnOutputTest, ReportIsNeverReadAsAFile) {
  const std::string listed = Md5Line("a", "A") + Md5Line("b", "B");
  const std::vector<OwnOutputCase> cases = {
      {"UpdateLeavesItsLogOut", Md5Line("a", "A"), {"-update", "SUMS", "-r", "."}, "update.log",
       "b: ADDED\n", "", 0, listed},
      {"AuditLeavesItsReportOut", listed, {"-audit", "SUMS", "-r", "."}, "report.txt",
       "a: OK\nb: OK\n", "", 0, listed},
      {"AuditLeavesItsListedReportOut", listed + Md5Line("report.txt", "old report"),
       {"-audit", "SUMS", "-r", "."}, "report.txt", "a: OK\nb: OK\n", "", 0,
       listed + Md5Line("report.txt", "old report")},
      {"UpdateIntoItsListRefused", listed, {"-update", "SUMS", "-r", "."}, "SUMS", listed,
       "md5sum: SUMS: standard output is the list itself\n", 1, listed},
      {"AuditIntoItsListRefused", listed, {"-audit", "SUMS", "-r", "."}, "SUMS", listed,
       "md5sum: SUMS: standard output is the list itself\n", 1, listed},
  };
  TempDir bin;
  const std::string program = bin.LinkProgram("md5sum");
  for (const OwnOutputCase& c : cases) {
    TempDir dir;
    dir.WriteFile("a", "A");
    dir.WriteFile("b", "B");
    dir.WriteFile("SUMS", c.list);
    if (c.output != "SUMS") dir.WriteFile(c.output, "");
    Names arguments{"md5sum"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const Outcome outcome = Execute({.program = program,
                                     .arguments = arguments,
                                     .directory = dir.path(),
                                     .output_file = dir / c.output});
    EXPECT_EQ(outcome.err, c.err) << c.title;
    EXPECT_EQ(outcome.exit_status, c.status) << c.title;
    EXPECT_EQ(ReadWholeFile(dir / c.output), c.report) << c.title;
    EXPECT_EQ(ReadWholeFile(dir / "SUMS"), c.list_after) << c.title;
  }
}

}  // namespace
}  // namespace multisum::test
