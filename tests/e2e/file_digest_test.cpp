// The file digest through the real executable: block boundaries, every
// command name, files that fail to read, FIFOs and devices.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "digest/digest_table.hpp"
#include "digest/digest_table.hpp"
#include "reference/whole_buffer.hpp"
#include "support/checksums.hpp"
#include "support/fault_shim.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

// The fixtures' bytes differ from one read to the next.
constexpr std::size_t kReadSize = 8192;

class FileDigestTest : public ::testing::Test {
 protected:
  FileDigestTest() { dir_.MakeDirectory("fx"); }

  std::string Fixture() const { return dir_ / "fx"; }

  void File(const std::string& name, const std::string& content) const {
    dir_.WriteFile("fx/" + name, content);
  }

  Outcome Run(const std::string& command, const Names& operands,
              const Names& environment = {}) const {
    Names arguments{command};
    arguments.insert(arguments.end(), operands.begin(), operands.end());
    return Execute({.program = dir_.LinkProgramOnce(command),
                    .arguments = arguments,
                    .directory = Fixture(),
                    .environment = environment});
  }

  static void ExpectPrinted(const Outcome& outcome, const std::string& out) {
    EXPECT_EQ(outcome.out, out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
  }

  TempDir dir_;
};

TEST_F(FileDigestTest, EmptyFileHasTheDigestOfNothing) {
  File("empty", "");
  ExpectPrinted(Run("md5sum", {"empty"}), "d41d8cd98f00b204e9800998ecf8427e  empty\n");
  ExpectPrinted(Run("sha256sum", {"empty"}),
                "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  empty\n");
}

TEST_F(FileDigestTest, SizesAroundTheReadBlock) {
  const std::size_t kSizes[] = {1, 8191, 8192, 8193, 16384, 24577, 100000};
  std::string expected;
  for (std::size_t size : kSizes) {
    char name[16];
    std::snprintf(name, sizeof name, "s%06zu", size);
    File(name, Bytes(size, kReadSize));
    expected += SumLine("sha1sum", name, Bytes(size, kReadSize));
  }
  ExpectPrinted(Run("sha1sum", {"s*"}), expected);
}

TEST_F(FileDigestTest, EveryCommandNameSelectsItsDigest) {
  const std::string content = Bytes(16384, kReadSize);
  File("f", content);
  for (const digest::DigestRow& row : digest::HashCommands) {
    const std::string command(row.command);
    SCOPED_TRACE(command);
    // A row whose plain lines could not tell it from another is tagged.
    const std::string expected = row.form == digest::kTaggedLines
                                     ? std::string(row.tag) + " (f) = " + digest::StrHash(command, content) + "\n"
                                     : SumLine(command, "f", content);
    ExpectPrinted(Run(command, {"f"}), expected);
  }
}

TEST_F(FileDigestTest, DevicesAreReadLikeFiles) {
  ExpectPrinted(Run("md5sum", {"/dev/null"}), "d41d8cd98f00b204e9800998ecf8427e  /dev/null\n");
}

TEST_F(FileDigestTest, DirectoriesPrintNothing) {
  dir_.MakeDirectory("fx/d");
  dir_.MakeSymlink("d", "fx/ld");
  File("z", "z");
  ExpectPrinted(Run("md5sum", {"d", "ld", ".", "/", "z"}), SumLine("md5sum", "z", "z"));
}

// The file that standard output writes to is no file of the run, under any
// of its names: its digest would be of a list still being written, which
// then fails its own verification.
TEST_F(FileDigestTest, TheRunsOwnOutputGetsNoLine) {
  File("a", "a");
  File("sub/b", "b");
  File("SUMS", "");
  ASSERT_EQ(link((Fixture() + "/SUMS").c_str(), (Fixture() + "/sub/SUMS-again").c_str()), 0);
  const std::string expected = SumLine("md5sum", "a", "a") + SumLine("md5sum", "sub/b", "b");
  for (const Names& operands : {Names{"-r", "."}, Names{"*", "sub/*"},
                                Names{"-jobs", "3", "-r", "."}, Names{"-r", "SUMS", "."}}) {
    SCOPED_TRACE(::testing::PrintToString(operands));
    Names arguments{"md5sum"};
    arguments.insert(arguments.end(), operands.begin(), operands.end());
    const Outcome outcome = Execute({.program = dir_.LinkProgramOnce("md5sum"),
                                     .arguments = arguments,
                                     .directory = Fixture(),
                                     .output_file = Fixture() + "/SUMS"});
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(ReadWholeFile(Fixture() + "/SUMS"), expected);
    ASSERT_EQ(truncate((Fixture() + "/SUMS").c_str(), 0), 0);
  }
  // Written elsewhere, the same file has its line.
  EXPECT_EQ(Run("md5sum", {"SUMS"}).out, SumLine("md5sum", "SUMS", ""));
}

// A file whose first read fails prints nothing, and the next file is still
// digested.
TEST_F(FileDigestTest, FailedFirstReadPrintsNoLine) {
  File("a.txt", "after\n");
  ExpectPrinted(Run("md5sum", {"a.txt", "/proc/self/mem"}), SumLine("md5sum", "a.txt", "after\n"));
}

// The preloaded library fails the third read of each file: after two whole
// blocks, or at the end-of-file read of a two-block file. Only the file that
// is done within two reads gets its line.
TEST_F(FileDigestTest, ReadFailingPartWayPrintsNoLine) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  File("blocks2", Bytes(16384, kReadSize));
  File("blocks3", Bytes(24576, kReadSize));
  File("small", Bytes(100, kReadSize));
  ExpectPrinted(Run("md5sum", {"*"}, {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_FAIL_READ=3"}),
                SumLine("md5sum", "small", Bytes(100, kReadSize)));
}

TEST_F(FileDigestTest, InterruptedReadsAreRepeated) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  File("a", Bytes(20000, kReadSize));
  File("b", "");
  ExpectPrinted(Run("md5sum", {"*"}, {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_EINTR=1"}),
                SumLine("md5sum", "a", Bytes(20000, kReadSize)) + SumLine("md5sum", "b", ""));
}

TEST_F(FileDigestTest, UnreadableFilePrintsNothing) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  File("a.txt", "a");
  File("secret", "s");
  ASSERT_EQ(chmod((Fixture() + "/secret").c_str(), 0), 0);
  ExpectPrinted(Run("md5sum", {"*"}), SumLine("md5sum", "a.txt", "a"));
}

// ---- Lines are written as each file is done ---------------------------------

// The program as a child whose standard output the test reads piece by
// piece while it runs.
class RunningProgram {
 public:
  RunningProgram(const std::string& program, const Names& arguments, const std::string& directory) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) Start(program, arguments, directory, out[1]);
    close(out[1]);
    out_ = out[0];
  }
  // A program still running after a failed check is stopped, not awaited.
  ~RunningProgram() {
    if (out_ >= 0) close(out_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      Wait();
    }
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Output up to and including the first line end, or all of it when the
  // program closes its output first. Gives up after a minute without
  // output, so a program that holds its lines back fails the test instead
  // of hanging it.
  std::string ReadLine() {
    std::string text;
    while (text.empty() || text.back() != '\n') {
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, 60000) <= 0) break;
      char byte;
      if (read(out_, &byte, 1) != 1) break;
      text += byte;
    }
    return text;
  }

  // The exit status once the program has ended.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  [[noreturn]] static void Start(const std::string& program, const Names& arguments,
                                 const std::string& directory, int out) {
    dup2(out, STDOUT_FILENO);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }

  pid_t pid_ = -1;
  int out_ = -1;
};

TEST_F(FileDigestTest, LineIsWrittenBeforeTheNextFileIsOpened) {
  File("a", "regular");
  dir_.MakeFifo("fx/b");
  RunningProgram program(dir_.LinkProgramOnce("md5sum"), {"md5sum", "*"}, Fixture());
  // The program now waits in the open of the FIFO for a writer; the line
  // of the regular file must already be readable.
  EXPECT_EQ(program.ReadLine(), SumLine("md5sum", "a", "regular"));
  const int fifo = open((Fixture() + "/b").c_str(), O_WRONLY);
  ASSERT_GE(fifo, 0);
  ASSERT_EQ(write(fifo, "through the fifo", 16), 16);
  close(fifo);
  EXPECT_EQ(program.ReadLine(), SumLine("md5sum", "b", "through the fifo"));
  EXPECT_EQ(program.ReadLine(), "");
  EXPECT_EQ(program.Wait(), 0);
}

}  // namespace
}  // namespace multisum::test
