// Resource limits through the real executable: a low descriptor limit,
// huge directories, operands and paths, too little memory, and a run under a
// memory checker.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/checksums.hpp"
#include "support/process.hpp"
#include "support/sanitized.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

constexpr long kMiB = 1024;  // in the KiB of Outcome::peak_rss_kib

std::string Numbered(char prefix, int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%06d", prefix, number);
  return name;
}

// Creates an empty file; much quicker than a stream for many thousands.
void Touch(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  close(fd);
}

void ExpectPrinted(const Outcome& outcome, const std::string& out) {
  EXPECT_TRUE(outcome.out == out) << "output of " << outcome.out.size() << " bytes, expected "
                                  << out.size() << "; starts: " << outcome.out.substr(0, 200);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
}

class LimitsTest : public ::testing::Test {
 protected:
  std::string Program() const { return dir_.LinkProgramOnce("multisum"); }

  Outcome Digest(const Names& operands, const std::string& directory, long descriptors = 0) const {
    Names arguments{"multisum", "md5sum"};
    arguments.insert(arguments.end(), operands.begin(), operands.end());
    return Execute({.program = Program(),
                    .arguments = arguments,
                    .directory = directory,
                    .descriptor_limit = descriptors});
  }

  TempDir dir_;
};

// One directory of 20,000 entries: 10,000 empty files and 10,000 dangling
// symbolic links, all expanded by one "*". The files are digested with 32
// descriptors, so a leak of one per file would stop the run after a few
// dozen; the links open to nothing and print nothing. The run keeps the
// 20,000 names of 7 bytes in memory and little else: well under a MiB of
// strings and their list.
TEST_F(LimitsTest, TwentyThousandEntriesUnderThirtyTwoDescriptors) {
  constexpr int kFiles = 10000;
  const TempDir files(InMemoryWhereAvailable());
  const std::string empty = Md5("");
  std::string expected;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = Numbered('f', i);
    Touch(files / name);
    ASSERT_EQ(symlink("nowhere", (files / Numbered('l', i)).c_str()), 0);
    expected += empty + "  " + name + "\n";
  }
  const Outcome outcome = Digest({"*"}, files.path(), 32);
  ExpectPrinted(outcome, expected);
  if (!kSanitized) {
    EXPECT_LT(outcome.peak_rss_kib, 16 * kMiB);
  }
}

// Each directory listed for a pattern is closed before the next one is
// opened: 300 of them, under 32 descriptors, give all their files.
TEST_F(LimitsTest, ThreeHundredDirectoriesListedUnderThirtyTwoDescriptors) {
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    const std::string name = Numbered('d', i) + "/f";
    dir_.WriteFile("files/" + name, name);
    expected += Md5Line(name, name);
  }
  ExpectPrinted(Digest({"*/f*"}, dir_ / "files", 32), expected);
}

// Operands of 100,000 bytes, plain and as patterns: each gives what its
// rules say, in bounded memory, beside an ordinary operand.
TEST_F(LimitsTest, OperandsOfHundredThousandBytes) {
  dir_.WriteFile("files/q", "q");
  dir_.WriteFile("files/aaa", "aaa");
  struct Case {
    const char* what;
    std::string operand;
    std::string out;
  };
  std::string class_of_ranges = "[";
  while (class_of_ranges.size() < 100000) class_of_ranges += "a-z";
  class_of_ranges += "]";
  std::string escapes;
  while (escapes.size() < 100000) escapes += "\\a";
  std::string star_a;
  while (star_a.size() < 100000) star_a += "*a";
  const std::string aaa = Md5Line("aaa", "aaa");
  const std::string q = Md5Line("q", "q");
  const Case cases[] = {
      {"plain name", std::string(100000, 'q'), aaa},
      {"stars", std::string(100000, '*'), aaa + q},
      {"a star before each of many a", star_a, aaa},
      {"long class", class_of_ranges, aaa + q},
      {"escapes", escapes, aaa},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.operand.size(), 100000u);
    const Outcome outcome = Digest({c.operand, "aaa"}, dir_ / "files");
    ExpectPrinted(outcome, c.out);
    if (!kSanitized) {
      EXPECT_LT(outcome.peak_rss_kib, 64 * kMiB);
    }
  }
}

// A directory that holds itself as "s": a pattern goes down it level by
// level for as many elements as it has, until the system refuses the path
// (too many links followed, or too long). Only the nesting limit stops a
// pattern of 10,000 separators earlier; the output is the same.
TEST_F(LimitsTest, PatternWithNineThousandNineHundredNinetyNineSeparators) {
  dir_.WriteFile("files/d/f", "f");
  dir_.MakeSymlink(".", "files/d/s");
  auto pattern = [](int separators) {
    std::string text = "d*";
    for (int i = 1; i < separators; ++i) text += "/s";
    return text + "/f";
  };
  ExpectPrinted(Digest({pattern(3)}, dir_ / "files"), Md5Line("d/s/s/f", "f"));
  for (int separators : {9999, 10000}) {
    SCOPED_TRACE(separators);
    ExpectPrinted(Digest({pattern(separators), "d/f"}, dir_ / "files"), Md5Line("d/f", "f"));
  }
}

// A 255-byte file name at the end of a 4,000-byte relative path, named
// plainly and through patterns at one or at every level.
TEST_F(LimitsTest, LongestNameInAVeryLongPath) {
  const std::string file(255, 'n');
  Names levels;
  std::size_t length = file.size();
  while (length + 201 <= 4000) {
    levels.push_back(std::string(200, static_cast<char>('a' + levels.size())));
    length += 201;
  }
  levels.push_back(std::string(4000 - length - 1, 'z'));
  std::string path;
  for (const std::string& level : levels) path += level + "/";
  std::string patterned_levels;
  for (std::size_t i = 0; i < levels.size(); ++i) patterned_levels += "*/";
  path += file;
  ASSERT_EQ(path.size(), 4000u);
  dir_.WriteFile("files/" + path, "deep");
  const std::string line = Md5Line(path, "deep");
  ExpectPrinted(Digest({path}, dir_ / "files"), line);
  ExpectPrinted(Digest({path.substr(0, path.size() - file.size()) + "n*"}, dir_ / "files"), line);
  ExpectPrinted(Digest({patterned_levels + "*"}, dir_ / "files"), line);
}

// Ten links to their own directory make a pattern of six "*" levels list a
// million names, more than a small address space holds: the run ends with a
// message and status 1 instead of an abort; the message names the command
// the program runs as, though it is made without allocating. Under the same
// limit an ordinary run works, so the limit leaves room to start.
TEST_F(LimitsTest, RunningOutOfMemoryEndsWithAMessage) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
  dir_.WriteFile("files/f", "f");
  for (int i = 0; i < 10; ++i) dir_.MakeSymlink(".", "files/l" + std::to_string(i));
  struct Case {
    std::string link;
    Names selection;  // argument zero, then the command where the link names none
  };
  for (const Case& c : {Case{"multisum", {"multisum", "md5sum"}}, Case{"md5sum", {"md5sum"}}}) {
    SCOPED_TRACE(c.link);
    test::Run run{.program = dir_.LinkProgramOnce(c.link),
                  .arguments = c.selection,
                  .directory = dir_ / "files",
                  .address_space_limit = 32L << 20};
    run.arguments.push_back("f");
    ExpectPrinted(Execute(run), Md5Line("f", "f"));
    run.arguments.back() = "*/*/*/*/*/*/f";
    const Outcome outcome = Execute(run);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.link + ": out of memory\n");
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.signal, 0);
  }
}

// An update writes its list in pieces: a list far larger than the address
// space allows is written anew all the same. Its lines are comments, which
// an update keeps as they are, around the one checksum line.
TEST_F(LimitsTest, UpdateWritesAListLargerThanItsMemory) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under an address-space limit";
  constexpr int kComments = 1000;  // 60 MB of list
  const std::string comment = "# " + std::string(60'000, 'c') + "\n";
  std::string comments;
  for (int i = 0; i < kComments; ++i) comments += comment;
  dir_.WriteFile("files/a", "A");
  dir_.WriteFile("files/n", "N");
  dir_.WriteFile("files/SUMS", Md5Line("a", "A") + comments);
  const Outcome outcome = Execute({.program = dir_.LinkProgramOnce("md5sum"),
                                   .arguments = {"md5sum", "-update", "SUMS", "a", "n"},
                                   .directory = dir_ / "files",
                                   .address_space_limit = 32L << 20});
  ExpectPrinted(outcome, "n: ADDED\n");
  EXPECT_TRUE(ReadWholeFile(dir_ / "files/SUMS") ==
              Md5Line("a", "A") + comments + Md5Line("n", "N"));
}

// The memory checker finds no leak and no error in a standard-input run and
// in a run over files, a directory and a missing name.
TEST_F(LimitsTest, MemoryCheckerFindsNothing) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer build cannot run under valgrind";
  // valgrind replaces malloc through the dynamic loader; in a fully static
  // executable it cannot, and flags the C library's own start-up instead.
  if (MULTISUM_FULLY_STATIC) GTEST_SKIP() << "valgrind cannot check a fully static executable";
  if (std::system("command -v valgrind >/dev/null 2>&1") != 0) GTEST_SKIP() << "no valgrind";
  dir_.WriteFile("files/a.txt", "alpha\n");
  dir_.WriteFile("files/b.bin", std::string(20000, 'b'));
  dir_.MakeDirectory("files/sub");
  const Names checker = {"valgrind", "--quiet", "--leak-check=full",
                         "--errors-for-leak-kinds=definite,indirect,possible",
                         "--error-exitcode=1", Program()};
  struct Case {
    const char* what;
    Names arguments;
    std::optional<std::string> input;
    std::string out;
  };
  const Case cases[] = {
      {"standard input", {"md5sum"}, "  abc\n", Md5("abc") + "\n"},
      {"files", {"md5sum", "*", "missing", "sub"}, std::nullopt,
       Md5Line("a.txt", "alpha\n") + Md5Line("b.bin", std::string(20000, 'b'))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Names arguments = checker;
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // valgrind is found through PATH; execve does not search it.
    const Outcome outcome = Execute({.program = "/bin/sh",
                                     .arguments = [&] {
                                       Names shell = {"sh", "-c", "exec \"$@\"", "sh"};
                                       shell.insert(shell.end(), arguments.begin(), arguments.end());
                                       return shell;
                                     }(),
                                     .input = c.input,
                                     .directory = dir_ / "files"});
    ExpectPrinted(outcome, c.out);
  }
}

}  // namespace
}  // namespace multisum::test
