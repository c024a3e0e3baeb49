// -files-from through the real executable: names read from a file or a pipe,
// one per line or per NUL, each used as written, joined with the operands'
// names; the names file that cannot be read; the output of several jobs;
// lines held for a file and written as they come into a pipe.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lines/checksum_line.hpp"
#include "support/case_names.hpp"
#include "support/checksums.hpp"
#include "support/child_watch.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

// A file's content names it, so each line shows what was read.
std::string ContentOf(const std::string& name) { return "file " + name + "\n"; }

class FilesFromTest : public ::testing::Test {
 protected:
  void Files(const Names& names) const {
    for (const std::string& name : names) dir_.WriteFile(name, ContentOf(name));
  }

  // The lines that NAMES, sorted and once each, get in STYLE.
  static std::string LinesOf(Names names, lines::LineStyle style) {
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string lines;
    for (const std::string& name : names) lines += Md5Line(name, ContentOf(name), style);
    return lines;
  }

  Outcome Run(const Names& arguments, const std::string& input = "") const {
    Names all{"md5sum"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Execute({.program = program_, .arguments = all, .input = input,
                    .directory = dir_.path()});
  }

  static void ExpectPrinted(const Outcome& outcome, const std::string& out) {
    EXPECT_TRUE(outcome.out == out) << "printed:\n" << outcome.out << "expected:\n" << out;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
  }

  TempDir dir_;
  std::string program_ = dir_.LinkProgram("md5sum");
};

struct NamesCase {
  std::string what;
  Names names;          // files made, and their lines expected
  std::string records;  // the names file
  Names options;        // besides -files-from NAMES
  lines::LineStyle style;
};

void PrintTo(const NamesCase& c, std::ostream* os) {
  *os << c.what << ": " << ::testing::PrintToString(c.records) << " with "
      << ::testing::PrintToString(c.options);
}

class NamesAsWritten : public FilesFromTest, public ::testing::WithParamInterface<NamesCase> {};

// Every name is taken exactly as it stands: no pattern, no trimming, no
// escapes; repeats and empty records drop out.
TEST_P(NamesAsWritten, EachRecordIsOneName) {
  const NamesCase& c = GetParam();
  Files(c.names);
  dir_.WriteFile("NAMES", c.records);
  Names arguments = c.options;
  arguments.insert(arguments.end(), {"-files-from", "NAMES"});
  ExpectPrinted(Run(arguments), LinesOf(c.names, c.style));
}

const lines::LineStyle kPlain{};
const lines::LineStyle kTagged{.tagged = true};
const lines::LineStyle kZero{.zero = true};

INSTANTIATE_TEST_SUITE_P(
    Names, NamesAsWritten,
    ::testing::Values(
        NamesCase{"plain names, unsorted, repeated", {"b", "a", "sub/c"}, "b\na\nsub/c\na\n", {},
                  kPlain},
        NamesCase{"spaces kept at both ends", {" lead", "trail ", "in side"},
                  " lead\ntrail \nin side\n", {}, kPlain},
        NamesCase{"pattern bytes are plain", {"*", "[ab]", "a?", "back\\slash"},
                  "*\n[ab]\na?\nback\\slash\n", {}, kPlain},
        NamesCase{"a leading hyphen is no option", {"-r", "--", "-"}, "-r\n--\n-\n", {}, kPlain},
        NamesCase{"a carriage return belongs to the name", {"cr\r", "x"}, "cr\r\nx\nx\r\n",
                  {"-tag"}, kTagged},
        NamesCase{"empty lines and no final line feed", {"a", "b"}, "\n\na\n\n\nb", {}, kPlain},
        NamesCase{"NUL records carry line feeds", {"new\nline", "cr\r", "a"},
                  std::string("new\nline\0cr\r\0a\0\0", 16), {"-z"}, kZero},
        NamesCase{"NUL records, tagged, last without NUL", {"x\ny", "\\"},
                  std::string("x\ny\0\\", 5), {"-z", "-tag"},
                  lines::LineStyle{.tagged = true, .zero = true}}),
    NameByTitle(&NamesCase::what));

// Names from the file join the operands' names: one sorted list, once each.
// A name that does not exist gets no line, as an operand would not.
TEST_F(FilesFromTest, JoinTheOperandsNames) {
  Files({"a", "b", "c", "d*"});
  dir_.WriteFile("NAMES", "d*\nb\nmissing\n");
  dir_.WriteFile("MORE", "a\n");
  ExpectPrinted(Run({"-files-from", "NAMES", "-files-from=MORE", "c", "b"}),
                LinesOf({"a", "b", "c", "d*"}, kPlain));
}

// A directory named in the file is walked under -recursive, giving what
// the walk of the same operand gives.
TEST_F(FilesFromTest, DirectoryIsWalkedUnderRecursive) {
  Files({"tree/a", "tree/sub/b", "tree/.hidden", "other"});
  dir_.WriteFile("NAMES", "tree\nother\n");
  const Outcome walked = Run({"-r", "tree", "other"});
  ASSERT_EQ(walked.exit_status, 0);
  ExpectPrinted(Run({"-r", "-files-from", "NAMES"}), walked.out);
  // Without it the directory gets no line, like a directory operand.
  ExpectPrinted(Run({"-files-from", "NAMES"}), LinesOf({"other"}, kPlain));
}

// The names that find prints for a tree are the names the walk prints.
TEST_F(FilesFromTest, NamesFromFindInAPipe) {
  Files({"photos/a b", "photos/x/new\nline", "photos/x/*", "photos/-y"});
  const Outcome walked = Run({"-z", "-r", "photos"});
  ASSERT_EQ(walked.exit_status, 0);
  const Outcome piped = Execute(
      {.program = "/bin/sh",
       .arguments = {"sh", "-c", "find photos -type f -print0 | ./md5sum -z -files-from -"},
       .directory = dir_.path()});
  ExpectPrinted(piped, walked.out);
}

// No name at all is no line and status 0, and standard input is not
// digested in its place.
TEST_F(FilesFromTest, EmptyNamesFileGivesNoLine) {
  dir_.WriteFile("EMPTY", "");
  dir_.WriteFile("BLANK", "\n\n");
  ExpectPrinted(Run({"-files-from", "EMPTY"}, "standard input"), "");
  ExpectPrinted(Run({"-files-from", "BLANK"}, "standard input"), "");
  ExpectPrinted(Run({"-z", "-files-from", "-"}, std::string("\0\0", 2)), "");
}

// A names file that cannot be read stops the run before it starts: its
// reason, status 1, nothing on standard output, even with good names beside.
TEST_F(FilesFromTest, UnreadableNamesFileStopsTheRun) {
  Files({"a"});
  dir_.WriteFile("NAMES", "a\n");
  dir_.MakeDirectory("dir");
  struct Case {
    Names arguments;
    std::string err;
  };
  for (const Case& c : {Case{{"-files-from", "gone", "a"},
                             "md5sum: gone: No such file or directory\n"},
                        Case{{"-files-from", "NAMES", "-files-from", "dir"},
                             "md5sum: dir: Is a directory\n"},
                        Case{{"-files-from=", "a"}, "md5sum: : No such file or directory\n"}}) {
    SCOPED_TRACE(c.err);
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.err);
    EXPECT_EQ(outcome.exit_status, 1);
  }
  const Outcome closed = Execute({.program = program_,
                                  .arguments = {"md5sum", "-files-from", "-"},
                                  .close_input = true,
                                  .directory = dir_.path()});
  EXPECT_EQ(closed.out, "");
  EXPECT_EQ(closed.err, "md5sum: standard input: Bad file descriptor\n");
  EXPECT_EQ(closed.exit_status, 1);
}

// Verification names its files in its lists.
TEST_F(FilesFromTest, RefusedWhenVerifying) {
  dir_.WriteFile("NAMES", "");
  const Outcome outcome = Run({"-c", "-files-from", "NAMES", "SUMS"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')),
            "md5sum: -files-from is meaningless when verifying checksums");
  EXPECT_NE(outcome.err.find("Usage of md5sum:\n"), std::string::npos);
  EXPECT_EQ(outcome.exit_status, 2);
}

// Several jobs write what one job writes, byte for byte.
TEST_F(FilesFromTest, SeveralJobsWriteWhatOneWrites) {
  Names names;
  std::string records;
  for (int i = 0; i < 300; ++i) {
    names.push_back(std::string("d").append(std::to_string(i % 7)).append("/f").append(
        std::to_string(i * 7919 % 1000)));
    records.append(names.back()).push_back('\0');
  }
  Files(names);
  records += std::string("missing\0", 8);
  const Outcome one = Run({"-z", "-jobs", "1", "-files-from", "-"}, records);
  ExpectPrinted(one, LinesOf(names, kZero));
  ExpectPrinted(Run({"-z", "-jobs", "3", "-files-from", "-"}, records), one.out);
}

// Lines written to a file wait to go out together; they are byte for byte
// the lines a pipe gets one write each, with one job and with several,
// beyond one batch of lines and with files that give none.
TEST_F(FilesFromTest, LinesHeldForAFileAreTheLinesOfAPipe) {
  Names names;
  std::string records;
  for (int i = 0; i < 3000; ++i) {
    names.push_back(std::string("f").append(std::to_string(i)));
    records.append(names.back()).push_back('\n');
  }
  Files(names);
  records += "missing\n";
  dir_.WriteFile("NAMES", records);
  const std::string expected = LinesOf(names, kPlain);
  ExpectPrinted(Run({"-files-from", "NAMES"}), expected);
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    dir_.WriteFile("out", "");
    const Outcome outcome = Execute({.program = program_,
                                     .arguments = {"md5sum", "-jobs", jobs, "-files-from", "NAMES"},
                                     .directory = dir_.path(),
                                     .output_file = dir_ / "out"});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
    std::ifstream out(dir_ / "out", std::ios::binary);
    const std::string written{std::istreambuf_iterator<char>(out), {}};
    EXPECT_TRUE(written == expected);
  }
}

// Lines held for a device that refuses them stop the run when they go out:
// the reason, status 1, and no file after the refused batch is opened (the
// FIFO at the end of the names would wait for a writer).
TEST_F(FilesFromTest, RefusedHeldLinesStopTheRun) {
  Names names;
  std::string records;
  for (int i = 0; i < 3000; ++i) {
    names.push_back(std::string("f").append(std::to_string(1000 + i)));
    records.append(names.back()).push_back('\n');
  }
  Files(names);
  dir_.MakeFifo("z-fifo");
  dir_.WriteFile("NAMES", records + "z-fifo\n");
  bool fifo_opened = false;
  const Outcome outcome = Execute({.program = program_,
                                   .arguments = {"md5sum", "-files-from", "NAMES"},
                                   .directory = dir_.path(),
                                   .output_file = "/dev/full",
                                   .alongside = [&](pid_t pid) {
                                     const int writer = OpenWriter(pid, dir_ / "z-fifo");
                                     fifo_opened = writer >= 0;
                                     if (writer >= 0) close(writer);
                                   }});
  EXPECT_EQ(outcome.err, std::string("md5sum: write error: ") + std::strerror(ENOSPC) + "\n");
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_FALSE(fifo_opened);
}

// Into a pipe each line goes out as its file is done: the reader has the
// line of a.txt while the program waits to open the FIFO after it, whose
// writer might be the very reader, waiting for that line.
TEST_F(FilesFromTest, LinesIntoAPipeGoOutAsTheirFilesAreDone) {
  Files({"a.txt"});
  dir_.MakeFifo("b-fifo");
  dir_.MakeFifo("out-fifo");
  dir_.WriteFile("NAMES", "a.txt\nb-fifo\n");
  std::string first;
  std::string rest;
  const Outcome outcome = Execute(
      {.program = program_,
       .arguments = {"md5sum", "-files-from", "NAMES"},
       .directory = dir_.path(),
       .output_file = dir_ / "out-fifo",
       .alongside = [&](pid_t pid) {
         const int reader = open((dir_ / "out-fifo").c_str(), O_RDONLY);
         ASSERT_GE(reader, 0);
         pollfd ready{.fd = reader, .events = POLLIN, .revents = 0};
         char buffer[4096];
         if (poll(&ready, 1, 10000) == 1) {
           const ssize_t count = read(reader, buffer, sizeof buffer);
           if (count > 0) first.assign(buffer, static_cast<std::size_t>(count));
         }
         const int writer = OpenWriter(pid, dir_ / "b-fifo");
         if (writer >= 0) close(writer);
         for (ssize_t count; (count = read(reader, buffer, sizeof buffer)) > 0;) {
           rest.append(buffer, static_cast<std::size_t>(count));
         }
         close(reader);
       }});
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(first, LinesOf({"a.txt"}, kPlain));
  EXPECT_EQ(rest, Md5("") + "  b-fifo\n");
}

}  // namespace
}  // namespace multisum::test
