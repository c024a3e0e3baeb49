// -audit through the real executable: a tree compared with its checksum
// list, every case of a name listed, yielded or both in one table.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "digest/digest_table.hpp"
#include "lines/checksum_line.hpp"
#include "reference/whole_buffer.hpp"
#include "support/case_names.hpp"
#include "support/checksums.hpp"
#include "support/fault_shim.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

struct File {
  std::string name;
  std::string content;
};

struct Link {
  std::string name;
  std::string target;
};

struct AuditCase {
  std::string title;
  std::vector<File> files;     // in the tree
  Names directories;           // empty directories in the tree
  std::string list;            // the bytes of SUMS
  Names arguments;             // after "md5sum"
  std::string out;
  std::string err;
  int status = 0;
  std::vector<Link> links = {};  // symbolic links in the tree
};

void PrintTo(const AuditCase& c, std::ostream* os) {
  *os << c.title << ": md5sum " << ::testing::PrintToString(c.arguments);
}

const std::string kSums = "md5sum: SUMS: ";
const std::string kWarning = "md5sum: WARNING: ";

std::vector<AuditCase> Cases() {
  return {
      {"EveryFileOk", {{"a", "A"}, {"b", "B"}}, {}, Md5Line("a", "A") + Md5Line("b", "B"),
       {"-audit", "SUMS", "-r", "."}, "a: OK\nb: OK\n", "", 0},
      {"ChangedFile", {{"a", "changed"}, {"b", "B"}}, {}, Md5Line("a", "A") + Md5Line("b", "B"),
       {"-audit", "SUMS", "-r", "."}, "a: FAILED\nb: OK\n",
       kWarning + "1 computed checksum did NOT match\n", 1},
      {"UnreadableListedName", {{"a", "A"}}, {"d"}, Md5Line("a", "A") + Md5Line("d", ""),
       {"-audit", "SUMS", "*"}, "a: OK\nd: FAILED open or read\n",
       "md5sum: d: Is a directory\n" + kWarning + "1 listed file could not be read\n", 1},
      {"UnlistedDirectoryGetsNoLine", {{"a", "A"}}, {"d"}, Md5Line("a", "A"),
       {"-audit", "SUMS", "*"}, "a: OK\n", "", 0},
      {"MissingFile", {{"a", "A"}}, {}, Md5Line("a", "A") + Md5Line("c", "C"),
       {"-audit", "SUMS", "-r", "."}, "a: OK\nc: MISSING\n",
       kWarning + "1 listed file is missing\n", 1},
      {"MissingIgnored", {{"a", "A"}}, {}, Md5Line("a", "A") + Md5Line("c", "C"),
       {"-audit", "SUMS", "-ignore-missing", "-r", "."}, "a: OK\n", "", 0},
      {"NewFile", {{"a", "A"}, {"n", "N"}}, {}, Md5Line("a", "A"),
       {"-audit", "SUMS", "-r", "."}, "a: OK\nn: NEW\n", kWarning + "1 file is new\n", 1},
      {"MovedFile", {{"a", "A"}, {"sub/moved", "M"}}, {}, Md5Line("a", "A") + Md5Line("old", "M"),
       {"-audit", "SUMS", "-r", "."}, "a: OK\nsub/moved: MOVED from old\n",
       kWarning + "1 file was moved\n", 1},
      // Equal contents: each listed file that is there is itself; of two
      // new copies of a missing file the first in byte order is the move.
      {"SameContentTwice",
       {{"a", "X"}, {"b", "X"}, {"x1", "X"}, {"x2", "X"}}, {},
       Md5Line("a", "X") + Md5Line("b", "X") + Md5Line("old", "X"),
       {"-audit", "SUMS", "-r", "."}, "a: OK\nb: OK\nx1: MOVED from old\nx2: NEW\n",
       kWarning + "1 file is new\n" + kWarning + "1 file was moved\n", 1},
      {"NamesThatNeedEscapes",
       {{"back\\slash", "B"}, {"line\nend", "L"}, {"new\rline", "N"}}, {},
       Md5Line("back\\slash", "B") + Md5Line("line\nend", "L"),
       {"-audit", "SUMS", "-r", "."},
       "\\back\\\\slash: OK\n\\line\\nend: OK\n\\new\\rline: NEW\n", kWarning + "1 file is new\n",
       1},
      {"TaggedListAndAnotherAlgorithm", {{"a", "A"}, {"b", "B"}}, {},
       Md5Line("a", "A", {.tagged = true}) + "SHA1 (b) = " + digest::StrHash("sha1sum", "B") + "\n",
       {"-audit", "SUMS", "-r", "."}, "a: OK\nb: NEW\n",
       kWarning + "1 line is improperly formatted\n" + kWarning + "1 file is new\n", 1},
      {"NulEndedList", {{"a", "A"}, {"line\nend", "L"}}, {},
       Md5Line("a", "A", {.zero = true}) + Md5Line("line\nend", "L", {.zero = true}),
       {"-audit", "SUMS", "-z", "-r", "."}, "a: OK\n\\line\\nend: OK\n", "", 0},
      {"DotSlashPrefixes", {{"a", "A"}, {"sub/b", "B"}}, {},
       Md5("A") + "  ./a\n" + Md5("B") + "  ./sub/../sub//b\n", {"-audit", "SUMS", "./a", "sub/b"},
       "a: OK\nsub/b: OK\n", "", 0},
      {"ImproperLinePassesWithoutStrict", {{"a", "A"}}, {}, "junk\n" + Md5Line("a", "A"),
       {"-audit", "SUMS", "-r", "."}, "a: OK\n", kWarning + "1 line is improperly formatted\n", 0},
      {"ImproperLineFailsUnderStrict", {{"a", "A"}}, {}, "junk\n" + Md5Line("a", "A"),
       {"-audit", "SUMS", "-strict", "-warn", "-r", "."}, "a: OK\n",
       kSums + "1: improperly formatted checksum line\n" + kWarning +
           "1 line is improperly formatted\n",
       1},
      {"QuietLeavesOutOk", {{"a", "A"}, {"n", "N"}}, {}, Md5Line("a", "A"),
       {"-audit", "SUMS", "-quiet", "-r", "."}, "n: NEW\n", kWarning + "1 file is new\n", 1},
      {"StatusSaysNothing", {{"a", "A"}, {"n", "N"}}, {}, Md5Line("a", "A"),
       {"-audit", "SUMS", "-status", "-r", "."}, "", "", 1},
      // Comments stay where they are; a list in another order is held and
      // sorted, with the same report.
      {"ListInAnotherOrder", {{"a", "A"}, {"b", "B"}, {"c", "C"}}, {},
       "# made by hand\n" + Md5Line("c", "C") + Md5Line("a", "A") + "\n" + Md5Line("b", "wrong"),
       {"-audit", "SUMS", "-r", "."}, "a: OK\nb: FAILED\nc: OK\n",
       kWarning + "1 computed checksum did NOT match\n", 1},
      {"ListThatCannotBeRead", {{"a", "A"}}, {}, "", {"-audit", "NOSUCH", "-r", "."}, "",
       "md5sum: NOSUCH: No such file or directory\n", 1},
      {"RepeatedEntries", {{"a", "A"}}, {}, Md5Line("a", "A") + Md5Line("a", "other"),
       {"-audit", "SUMS", "a"}, "a: OK\na: FAILED\n",
       kWarning + "1 computed checksum did NOT match\n", 1},
      // Names files and excludes yield the tree as they do for the file
      // digest: a name read from a file is never a pattern, and what the
      // walk passes over is not new.
      {"NamesFromAFile", {{"a", "A"}, {"b*", "B"}, {"NAMES", "a\nb*\n"}}, {},
       Md5Line("a", "A") + Md5Line("b*", "B"), {"-audit", "SUMS", "-files-from", "NAMES"},
       "a: OK\nb*: OK\n", "", 0},
      {"ExcludedSubtreeIsNotNew", {{"a", "A"}, {"cache/x", "X"}, {"c.tmp", "T"}}, {},
       Md5Line("a", "A"), {"-audit", "SUMS", "-r", "-exclude", "cache", "-exclude", "*.tmp", "."},
       "a: OK\n", "", 0},
      // A name listed and yielded that does not open for want of a file (a
      // link to nothing) is a listed file that does not exist.
      {"ListedLinkToNothing", {{"a", "A"}}, {}, Md5Line("a", "A") + Md5Line("gone", "G"),
       {"-audit", "SUMS", "a", "gone"}, "a: OK\ngone: FAILED open or read\n",
       "md5sum: gone: No such file or directory\n" + kWarning + "1 listed file could not be read\n",
       1, {{"gone", "nowhere"}}},
      {"IgnoreMissingPassesOverAListedLinkToNothing", {{"a", "A"}}, {},
       Md5Line("a", "A") + Md5Line("gone", "G"), {"-audit", "SUMS", "-ignore-missing", "a", "gone"},
       "a: OK\n", "", 0, {{"gone", "nowhere"}}},
      {"UnreadableNamesFile", {{"a", "A"}}, {}, Md5Line("a", "A"),
       {"-audit", "SUMS", "-files-from", "NONAMES"}, "",
       "md5sum: NONAMES: No such file or directory\n", 1},
  };
}

class AuditTest : public ::testing::TestWithParam<AuditCase> {
 protected:
  static void Build(const TempDir& dir, const AuditCase& test) {
    for (const File& file : test.files) dir.WriteFile(file.name, file.content);
    for (const std::string& directory : test.directories) dir.MakeDirectory(directory);
    for (const Link& link : test.links) dir.MakeSymlink(link.target, link.name);
    if (test.title != "ListThatCannotBeRead") dir.WriteFile("SUMS", test.list);
  }

  Outcome Audit(const TempDir& dir, const Names& arguments, unsigned jobs) const {
    Names all{"md5sum", "-jobs", std::to_string(jobs)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Execute({.program = program_, .arguments = all, .directory = dir.path()});
  }

  // The report and the notices together in one regular file, where several
  // jobs may begin the report before the walk and the list are read whole.
  std::string AuditIntoFile(const TempDir& dir, const Names& arguments, unsigned jobs) const {
    const std::string report = bin_ / "REPORT";
    bin_.WriteFile("REPORT", "");
    Names all{"md5sum", "-jobs", std::to_string(jobs)};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const Outcome outcome = Execute({.program = program_,
                                     .arguments = all,
                                     .directory = dir.path(),
                                     .output_file = report,
                                     .error_to_output = true});
    return ReadWholeFile(report).append("exit ").append(std::to_string(outcome.exit_status));
  }

  TempDir bin_;
  std::string program_ = bin_.LinkProgram("md5sum");
};

TEST_P(AuditTest, ReportsEveryName) {
  const AuditCase& test = GetParam();
  TempDir dir;
  Build(dir, test);
  for (unsigned jobs : {1U, 3U}) {
    const Outcome outcome = Audit(dir, test.arguments, jobs);
    EXPECT_EQ(outcome.out, test.out) << "with -jobs " << jobs;
    EXPECT_EQ(outcome.err, test.err) << "with -jobs " << jobs;
    EXPECT_EQ(outcome.exit_status, test.status) << "with -jobs " << jobs;
  }
  EXPECT_EQ(AuditIntoFile(dir, test.arguments, 3), AuditIntoFile(dir, test.arguments, 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, AuditTest, ::testing::ValuesIn(Cases()),
                         NameByTitle(&AuditCase::title));

// The list on standard input reads as the same list in a file.
// The program under the name md5sum, away from the trees it digests.
class AuditListTest : public ::testing::Test {
 protected:
  TempDir bin_;
  std::string program_ = bin_.LinkProgram("md5sum");
};

TEST_F(AuditListTest, StandardInputIsTheList) {
  TempDir dir;
  dir.WriteFile("a", "A");
  dir.WriteFile("n", "N");
  const Outcome outcome =
      Execute({.program = program_,
               .arguments = {"md5sum", "-audit", "-", "a", "n", "gone"},
               .input = Md5Line("gone", "G") + Md5Line("a", "A"),
               .directory = dir.path()});
  EXPECT_EQ(outcome.out, "a: OK\ngone: MISSING\nn: NEW\n");
  EXPECT_EQ(outcome.err,
            "md5sum: WARNING: 1 listed file is missing\n"
            "md5sum: WARNING: 1 file is new\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

// A list of shortened BLAKE2b digests, plain and tagged: each listed file
// is checked with its line's length, and an unlisted one is a move of a
// missing one by a digest of that length; alike with several jobs into a
// file (begun early) and with a state.
TEST_F(AuditListTest, ShortenedBlake2bDigestsAreCheckedAtTheirLength) {
  const digest::DigestRow& b2sum = *digest::FindCommand("b2sum");
  const digest::DigestRow& b2sum256 = *digest::WithLength(b2sum, 32);
  const digest::DigestRow& b2sum128 = *digest::WithLength(b2sum, 16);
  const auto line = [](const digest::DigestRow& row, const char* name, const char* content,
                       lines::LineStyle style) {
    return lines::ChecksumLine(row, digest::DigestTextOf(row, content), name, style);
  };
  const std::string program = bin_.LinkProgramOnce("b2sum");
  for (const lines::LineStyle style : {lines::LineStyle{}, lines::LineStyle{.tagged = true}}) {
    for (const Names& options : {Names{}, Names{"-jobs", "3"}, Names{"-state"}}) {
      SCOPED_TRACE(::testing::PrintToString(options) + (style.tagged ? " tagged" : " plain"));
      TempDir dir;
      dir.WriteFile("a", "A");
      dir.WriteFile("b", "changed");
      dir.WriteFile("n", "N");
      dir.WriteFile("sub/moved", "M");
      dir.WriteFile("SUMS", line(b2sum256, "a", "A", style) + line(b2sum128, "b", "B", style) +
                                line(b2sum256, "old", "M", style));
      Names arguments{"b2sum", "-audit", "SUMS"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      arguments.insert(arguments.end(), {"-r", "."});
      const std::string report = bin_ / "REPORT";
      bin_.WriteFile("REPORT", "");
      const Outcome outcome = Execute({.program = program,
                                       .arguments = arguments,
                                       .directory = dir.path(),
                                       .output_file = report,
                                       .error_to_output = true});
      EXPECT_EQ(ReadWholeFile(report),
                "a: OK\nb: FAILED\nn: NEW\nsub/moved: MOVED from old\n"
                "b2sum: WARNING: 1 computed checksum did NOT match\n"
                "b2sum: WARNING: 1 file is new\n"
                "b2sum: WARNING: 1 file was moved\n");
      EXPECT_EQ(outcome.exit_status, 1);
    }
  }
}

// Many files finishing in an order of chance: the report is still the one
// of one job, byte for byte.
TEST_F(AuditListTest, SameReportWithSeveralJobs) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  TempDir dir;
  std::string list;
  for (int i = 0; i < 60; ++i) {
    const std::string name = std::string("f").append(std::to_string(i));
    const std::string content = std::string("content ").append(std::to_string(i % 7));
    if (i % 5 != 1) dir.WriteFile(name, i % 9 == 0 ? "changed" : content);
    // Backwards: a list in another order is held.
    if (i % 4 != 3) list = Md5Line(name, content) + list;
  }
  dir.WriteFile("SUMS", list);
  std::string first;
  for (unsigned jobs : {1U, 3U}) {
    const Outcome outcome =
        Execute({.program = program_,
                 .arguments = {"md5sum", "-jobs", std::to_string(jobs), "-audit", "SUMS", "-r", "."},
                 .directory = dir.path(),
                 .environment = {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_DELAY_READS=2000"}});
    EXPECT_EQ(outcome.exit_status, 1);
    if (jobs == 1) first = outcome.out + outcome.err;
    EXPECT_EQ(outcome.out + outcome.err, first);
  }
  EXPECT_NE(first.find(": MOVED from "), std::string::npos);
  EXPECT_NE(first.find(": MISSING"), std::string::npos);
}

// A tree larger than the window of several jobs, the report and its
// notices into one regular file: the last pass begins while the walk and
// the list are still being read ahead, its lines held, and the bytes are
// those of one job whatever comes late: nothing, a new file, a missing
// one, an improper line that -warn tells of, a list out of order at its
// very end.
TEST_F(AuditListTest, ReportBegunEarlyIsTheReportOfOneJob) {
  TempDir dir;
  std::string list;
  for (int i = 0; i < 3000; ++i) {
    const std::string name =
        std::string("d").append(std::to_string(i / 100 + 10)).append("/f").append(std::to_string(i + 1000));
    dir.WriteFile(name, name);
    list += Md5Line(name, i == 2990 ? "changed" : name);
  }
  const std::string last = Md5Line("d99/z", "Z");
  struct Late {
    const char* what;
    std::string list;
    bool new_file;
  };
  const Late lates[] = {
      {"nothing", list, false},
      {"a new file", list, true},
      {"a missing file", list + last, false},
      {"an improper line", list + "junk\n", false},
      {"a list out of order", last + list, true},
  };
  for (const Late& late : lates) {
    SCOPED_TRACE(late.what);
    dir.WriteFile("SUMS", late.list);
    if (late.new_file) dir.WriteFile("d99/z", "Z");
    std::string reports[2];
    for (const unsigned jobs : {1U, 3U}) {
      const std::string report = bin_ / "REPORT";
      bin_.WriteFile("REPORT", "");
      const Outcome outcome =
          Execute({.program = program_,
                   .arguments = {"md5sum", "-jobs", std::to_string(jobs), "-warn", "-audit",
                                 "SUMS", "-r", "."},
                   .directory = dir.path(),
                   .output_file = report,
                   .error_to_output = true});
      reports[jobs == 1 ? 0 : 1] =
          ReadWholeFile(report).append("exit ").append(std::to_string(outcome.exit_status));
    }
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_NE(reports[0].find("d10/f1000: OK\n"), std::string::npos);
    if (late.new_file) std::filesystem::remove(dir / "d99/z");
  }
}

// The option belongs to the audit alone.
TEST_F(AuditListTest, OptionsOfOtherModesRefused) {
  TempDir dir;
  const Outcome outcome = Execute({.program = program_,
                                   .arguments = {"md5sum", "-audit", "SUMS", "-tag", "a"},
                                   .directory = dir.path()});
  EXPECT_EQ(outcome.exit_status, 2);
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')),
            "md5sum: -tag is meaningless when auditing a checksum list");
}

// A directory below the operands that cannot be read is told of, and its
// listed files could not be read: never MISSING, never moved. A user other
// than root, who reads everything.
TEST(AuditUnreadableDirectoryTest, ListedFilesBelowAreUnreadableNotMissing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  TempDir bin;
  const std::string program = bin.LinkProgram("md5sum");
  TempDir dir;
  dir.WriteFile("d/x", "X");
  dir.WriteFile("d/sub/y", "Y");
  dir.WriteFile("d/copy", "Y");
  dir.WriteFile("SUMS", Md5Line("d/sub/y", "Y") + Md5Line("d/x", "X"));
  for (const std::string* path : {&bin.path(), &dir.path()}) {
    ASSERT_EQ(chmod(path->c_str(), 0755), 0);
  }
  ASSERT_EQ(chmod((dir / "d/sub").c_str(), 0), 0);
  const Outcome outcome = Execute({.program = program,
                                   .arguments = {"md5sum", "-audit", "SUMS", "-r", "d"},
                                   .directory = dir.path(),
                                   .user = 65534,
                                   .group = 65534});
  EXPECT_EQ(outcome.out, "d/copy: NEW\nd/sub/y: FAILED open or read\nd/x: OK\n");
  EXPECT_EQ(outcome.err, "md5sum: d/sub: Permission denied\n"
                         "md5sum: d/sub/y: Permission denied\n" +
                             kWarning + "1 listed file could not be read\n" + kWarning +
                             "1 file is new\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

// The same with nothing listed below the directory that cannot be read,
// the report and the notices into one regular file: the notice comes before
// every line, with several jobs too, whose report begins before the walk
// has met the directory.
TEST(AuditUnreadableDirectoryTest, NoticeComesFirstInOneFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  TempDir bin;
  const std::string program = bin.LinkProgram("md5sum");
  TempDir dir;
  dir.WriteFile("d/a", "A");
  dir.WriteFile("d/b", "B");
  dir.WriteFile("d/sub/y", "Y");
  dir.WriteFile("SUMS", Md5Line("d/a", "A") + Md5Line("d/b", "B"));
  dir.WriteFile("REPORT", "");
  for (const std::string* path : {&bin.path(), &dir.path()}) {
    ASSERT_EQ(chmod(path->c_str(), 0755), 0);
  }
  ASSERT_EQ(chmod((dir / "REPORT").c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir / "d/sub").c_str(), 0), 0);
  for (const char* jobs : {"1", "3"}) {
    ASSERT_EQ(truncate((dir / "REPORT").c_str(), 0), 0);
    const Outcome outcome = Execute({.program = program,
                                     .arguments = {"md5sum", "-jobs", jobs, "-audit", "SUMS", "-r", "d"},
                                     .directory = dir.path(),
                                     .user = 65534,
                                     .group = 65534,
                                     .output_file = dir / "REPORT",
                                     .error_to_output = true});
    EXPECT_EQ(ReadWholeFile(dir / "REPORT"), "md5sum: d/sub: Permission denied\nd/a: OK\nd/b: OK\n")
        << jobs << " jobs";
    EXPECT_EQ(outcome.exit_status, 1);
  }
}

}  // namespace
}  // namespace multisum::test
