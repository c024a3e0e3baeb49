// Operand expansion: which names the program digests for which operands,
// through the real executable in real directory trees. A few checks call
// ExpandOperands directly, for the names that print no line (directories,
// dangling links) but must still be yielded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/path_clean.hpp"
#include "expand/file_list.hpp"
#include "support/checksums.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

class ExpansionTest : public ::testing::Test {
 protected:
  ExpansionTest() { dir_.MakeDirectory("fx"); }

  // Every fixture file holds text of its own, so each line shows which
  // file was read.
  static std::string Content(const std::string& path) { return "content of " + path + "\n"; }

  void Files(const Names& paths) const {
    for (const std::string& path : paths) dir_.WriteFile("fx/" + path, Content(path));
  }
  void Directories(const Names& paths) const {
    for (const std::string& path : paths) dir_.MakeDirectory("fx/" + path);
  }
  void Symlink(const std::string& target, const std::string& path) const {
    dir_.MakeSymlink(target, "fx/" + path);
  }

  // Runs md5sum with OPERANDS in the fixture directory or one below it.
  Outcome Run(const Names& operands, const std::string& below = "") const {
    Names arguments{"md5sum"};
    arguments.insert(arguments.end(), operands.begin(), operands.end());
    return Execute({.program = program_,
                    .arguments = arguments,
                    .input = "standard input, read only for a lone -",
                    .directory = Fixture() + (below.empty() ? "" : "/" + below)});
  }

  std::string Fixture() const { return dir_ / "fx"; }

  // The checksum line printed as NAME for the fixture file at PATH.
  static std::string Line(const std::string& name, const std::string& path) {
    return Md5Line(name, Content(path));
  }
  static std::string Line(const std::string& name) { return Line(name, name); }

  // Lines for NAMES, each the name of the fixture file it prints.
  static std::string Lines(const Names& names) {
    std::string lines;
    for (const std::string& name : names) lines += Line(name);
    return lines;
  }

  static void ExpectPrinted(const Outcome& outcome, const std::string& out, const std::string& what) {
    EXPECT_EQ(outcome.out, out) << what;
    EXPECT_EQ(outcome.err, "") << what;
    EXPECT_EQ(outcome.exit_status, 0) << what;
  }

  struct Case {
    Names operands;
    std::string out;
  };

  void ExpectCases(const std::vector<Case>& cases, const std::string& below = "") const {
    for (const Case& c : cases) {
      std::string what = "operands:";
      for (const std::string& operand : c.operands) what += " '" + operand + "'";
      ExpectPrinted(Run(c.operands, below), c.out, what);
    }
  }

  TempDir dir_;
  std::string program_ = dir_.LinkProgram("md5sum");
};

TEST_F(ExpansionTest, StarMatchesHiddenNamesAndCaseIsExact) {
  Files({"a.txt", ".b.txt", "c.TXT"});
  ExpectCases({{{"*.txt"}, Lines({".b.txt", "a.txt"})},
               {{"?.txt"}, Lines({"a.txt"})},
               {{"*.none"}, ""}});
}

TEST_F(ExpansionTest, ClassesEscapesAndNegation) {
  Files({"x.txt", "[x].txt", "a.txt", "cls/a1", "cls/b1", "cls/!x", "cls/^y"});
  ExpectCases({
      {{"[x].txt"}, Lines({"x.txt"})},
      {{"\\[x].txt"}, Lines({"[x].txt"})},
      {{"a\\.txt"}, Lines({"a.txt"})},
      {{"cls/[!a]*"}, Lines({"cls/!x", "cls/a1"})},
      {{"cls/[^a]*"}, Lines({"cls/!x", "cls/^y", "cls/b1"})},
      {{"cls/[a-b]1"}, Lines({"cls/a1", "cls/b1"})},
      {{"cls/[z-a]1"}, ""},
      {{"[z-a]"}, ""},
  });
}

TEST_F(ExpansionTest, MalformedOperandsYieldNothingNotThemselves) {
  // Each operand also names an existing file, which must not be read.
  Files({"[]", "[^]", "[a-]", "[-a]", "abc\\", "[a/b]", "dir\\/x1", "a.txt"});
  ExpectCases({
      {{"[]"}, ""},
      {{"[^]"}, ""},
      {{"[a-]"}, ""},
      {{"[-a]"}, ""},
      {{"abc\\"}, ""},
      {{"[a/b]"}, ""},
      {{"dir\\/x*"}, ""},
      {{"*/[x"}, ""},
      {{"[\xff]*"}, ""},
      {{"[]", "a.txt"}, Lines({"a.txt"})},
  });
}

TEST_F(ExpansionTest, BuiltNamesAreCleaned) {
  Files({"a.txt", "b.txt", "m.c", "sub/s.txt"});
  Directories({"up"});
  ExpectCases({
      {{"sub/../*.txt"}, Lines({"a.txt", "b.txt"})},
      {{"./*.txt", "./a.txt"}, Line("./a.txt", "a.txt") + Lines({"a.txt", "b.txt"})},
      {{"sub//*.txt"}, Lines({"sub/s.txt"})},
      {{"./sub/./*"}, Lines({"sub/s.txt"})},
  });
  ExpectCases({{{"../*.c"}, Line("../m.c", "m.c")}, {{"..//s*/*"}, Line("../sub/s.txt", "sub/s.txt")}},
              "up");
  const std::string absolute = CleanPath(Fixture() + "/m.c");
  ExpectCases({{{Fixture() + "//*.c"}, Line(absolute, "m.c")}});
}

TEST_F(ExpansionTest, SlashesAndDotElements) {
  Files({"d/x", "f"});
  ExpectCases({
      {{"*/x"}, Lines({"d/x"})},
      {{"d*/x"}, Lines({"d/x"})},
      {{"*/"}, ""},
      {{"*//x"}, ""},
      {{"*/./x"}, ""},
      {{"*/.."}, ""},
      {{"*/."}, ""},
      {{"f"}, Lines({"f"})},
      {{"f/"}, ""},
      {{"d"}, ""},
      {{"d/"}, ""},
      {{""}, ""},
  });
}

// A ".." after a symbolic link leads beside the link's target, so it stays
// in the name: each name opens the file that the pattern matched, not the
// one of the same name beside the link.
TEST_F(ExpansionTest, DotDotAfterASymbolicLinkStaysInTheName) {
  Files({"f1", "real/f1", "real/sub/g", "plain/g"});
  Symlink("real/sub", "link");
  ExpectCases({
      {{"link/../f*"}, Line("link/../f1", "real/f1")},
      {{"link/../sub/../f*"}, Line("link/../f1", "real/f1")},
      {{"./link/./../f*"}, Line("link/../f1", "real/f1")},
      {{"link/../*/g"}, Line("link/../sub/g", "real/sub/g")},
      {{"plain/../f*"}, Lines({"f1"})},
  });
}

// The lists that a pattern names are read from where the pattern matched
// them: here the list beside the link's target, whose digest is wrong.
TEST_F(ExpansionTest, ListFoundAcrossASymbolicLinkIsTheOneMatched) {
  Files({"f1"});
  dir_.WriteFile("fx/S.lst", Line("f1"));
  dir_.WriteFile("fx/real/S.lst", Md5("other") + "  f1\n");
  Directories({"real/sub"});
  Symlink("real/sub", "link");
  const Outcome outcome = Run({"-c", "link/../*.lst"});
  EXPECT_EQ(outcome.out, "f1: FAILED\n");
  EXPECT_EQ(outcome.err, "md5sum: WARNING: 1 computed checksum did NOT match\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

TEST_F(ExpansionTest, DashIsStandardInputUnlessAFileHasThatName) {
  ExpectCases({{{"-"}, Md5("standard input, read only for a lone -") + "  -\n"}});
  Files({"-"});
  ExpectCases({{{"-"}, Lines({"-"})}});
}

TEST_F(ExpansionTest, SymbolicLinks) {
  Files({"a.txt", "d/x"});
  Symlink("a.txt", "lf");
  Symlink("d", "ld");
  Symlink("missing", "dangling");
  ExpectCases({
      {{"lf"}, Line("lf", "a.txt")},
      {{"ld"}, ""},
      {{"dangling"}, ""},
      {{"ld/*"}, Line("ld/x", "d/x")},
      {{"*"}, Lines({"a.txt"}) + Line("lf", "a.txt")},
  });
}

TEST_F(ExpansionTest, NamesAreBytesSortedUnsigned) {
  Files({"new\nline", "tab\there", "\xff\xfe", "B", "a.txt", "a/b"});
  ExpectCases({
      {{"*", "a/*"}, Lines({"B", "a.txt", "a/b", "new\nline", "tab\there", "\xff\xfe"})},
      {{"\xff\xfe"}, Lines({"\xff\xfe"})},
      {{"?\xfe"}, Lines({"\xff\xfe"})},
      {{"new?line"}, Lines({"new\nline"})},
  });
}

TEST_F(ExpansionTest, RepeatsAcrossOperandsAreDropped) {
  Files({"a.txt", "b.txt"});
  ExpectCases({
      {{"a.txt", "a.txt", "*.txt", "a*", "*.txt"}, Lines({"a.txt", "b.txt"})},
      {{"./a.txt", "a.txt"}, Line("./a.txt", "a.txt") + Lines({"a.txt"})},
  });
}

TEST_F(ExpansionTest, UnreadableDirectoryGivesNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  Files({"open/f", "locked/f"});
  ASSERT_EQ(chmod((Fixture() + "/locked").c_str(), 0), 0);
  ExpectCases({{{"locked/*"}, ""}, {{"*/f"}, Lines({"open/f"})}});
}

TEST_F(ExpansionTest, LongOperand) {
  Files({"a.txt", "b.txt"});
  ExpectCases({{{std::string(99995, '*') + "a.txt"}, Lines({"a.txt"})},
               {{std::string(50000, '?') + std::string(50000, '*')}, ""}});
}

// Whether the program opened the fixture directory itself while expanding
// OPERAND: seen through the open events of the directory.
class NestingLimitTest : public ExpansionTest {
 protected:
  bool OpensFixture(const std::string& operand) {
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    EXPECT_GE(inotify_add_watch(watch, Fixture().c_str(), IN_OPEN), 0);
    Outcome outcome = Run({operand});
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.exit_status, 0);
    alignas(inotify_event) char events[4096];
    const ssize_t length = read(watch, events, sizeof events);
    close(watch);
    return length > 0;
  }

  static std::string Nested(std::size_t slashes) {
    std::string operand = "*";
    for (std::size_t i = 0; i < slashes; ++i) operand += "/x";
    return operand;
  }
};

TEST_F(NestingLimitTest, TenThousandSlashesAfterAPatternByteMakeNoLookup) {
  Directories({"x"});
  EXPECT_TRUE(OpensFixture(Nested(9999)));
  EXPECT_FALSE(OpensFixture(Nested(10000)));
  EXPECT_FALSE(OpensFixture(Nested(20000)));
  // Only the slashes after the first pattern byte count.
  EXPECT_TRUE(OpensFixture("./" + Nested(9999)));
}

// ---- The yielded list itself ------------------------------------------------

// Moves the test process into a directory for as long as it lives.
class InDirectory {
 public:
  explicit InDirectory(const std::string& path) : saved_(getcwd(nullptr, 0), &std::free) {
    if (chdir(path.c_str()) != 0) ADD_FAILURE() << "chdir " << path;
  }
  ~InDirectory() {
    if (saved_ && chdir(saved_.get()) != 0) ADD_FAILURE() << "chdir back";
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::unique_ptr<char, decltype(&std::free)> saved_;
};

TEST_F(ExpansionTest, ListHoldsDirectoriesAndDanglingLinks) {
  Files({"d/x", "f", "other/o.txt", "other/deep/p"});
  Symlink("missing", "dangling");
  Symlink("other/deep", "lnk");
  InDirectory here(Fixture());
  const std::vector<std::pair<Names, Names>> cases = {
      {{"d"}, {"d"}},
      {{"d/"}, {"d/"}},
      {{"./d"}, {"./d"}},
      {{"dangling"}, {"dangling"}},
      {{"*"}, {"d", "dangling", "f", "lnk", "other"}},
      {{"*g"}, {"dangling"}},
      {{"f/"}, {}},
      {{"*/"}, {}},
      {{"d//*"}, {"d/x"}},
      {{"./d/../d/*"}, {"d/x"}},
      {{"missing"}, {}},
      {{""}, {}},
      // The link is followed to list, and its ".." stays in the name.
      {{"lnk/../*.txt"}, {"lnk/../o.txt"}},
      {{"other/deep/../*.txt"}, {"other/o.txt"}},
      {{"lnk/*"}, {"lnk/p"}},
  };
  for (const auto& [operands, names] : cases) {
    const expand::NameList list = expand::ExpandOperands(operands).names;
    EXPECT_EQ(Names(list.begin(), list.end()), names) << operands.front();
  }
}

}  // namespace
}  // namespace multisum::test
