// Faults from outside the program, through the real executable: signals
// that interrupt its blocking calls, reads that fail part-way, and a reader
// of its output that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "reference/whole_buffer.hpp"
#include "support/checksums.hpp"
#include "support/child_watch.hpp"
#include "support/fault_shim.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {


// Writes CHUNKS to the descriptor that OPEN_WRITER gives, one by one;
// before each chunk, and before the end of input, it waits until the child
// sleeps in a blocking call and interrupts it with SIGUSR1 a few times.
// Returns how many signals it sent that way. Stops signalling as soon as
// the child has ended, so that a program that gives up early fails the test
// at once.
int FeedInterrupted(pid_t pid, const std::function<int()>& open_writer, const Names& chunks) {
  constexpr int kSignalsPerChunk = 3;
  int sent = 0;
  bool ended = false;
  auto interrupt = [&] {
    for (int i = 0; i < kSignalsPerChunk && !ended; ++i) {
      char state = 'Z';
      WaitFor([&] {
        state = State(pid);
        return state == 'S' || state == 'Z';
      });
      ended = state != 'S';
      if (ended) return;
      kill(pid, SIGUSR1);
      ++sent;
    }
  };
  // Until the handler is in place, SIGUSR1 would end the child.
  ended = !WaitFor([&] { return Catches(pid, SIGUSR1) || State(pid) == 'Z'; }) ||
          !Catches(pid, SIGUSR1);
  interrupt();  // the child may wait in its open of a FIFO here
  const int fd = open_writer();
  for (const std::string& chunk : chunks) {
    interrupt();
    if (ended || write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
  }
  interrupt();
  if (fd >= 0) close(fd);  // the end of input, whatever happened before
  return sent;
}

// Interrupts PID with SIGUSR1 whenever it sleeps in a blocking call, until
// it ends. Returns how many signals it sent.
int InterruptUntilEnd(pid_t pid) {
  int sent = 0;
  if (!WaitFor([&] { return Catches(pid, SIGUSR1) || State(pid) == 'Z'; })) return sent;
  if (!Catches(pid, SIGUSR1)) return sent;
  for (;;) {
    char state = 'Z';
    WaitFor([&] {
      state = State(pid);
      return state == 'S' || state == 'Z';
    });
    if (state != 'S') return sent;
    kill(pid, SIGUSR1);
    ++sent;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// An input in small pieces of changing sizes, so that the cuts fall inside
// the multi-byte white space at both ends too.
Names SlowInput() {
  const std::string whole = "\xE3\x80\x80 \t" + std::string(2000, 'x') + " slow \xC2\xA0\n";
  constexpr std::size_t kSizes[] = {1, 1, 37, 2, 5};
  Names chunks;
  for (std::size_t at = 0, i = 0; at < whole.size(); at += kSizes[i++ % 5]) {
    chunks.push_back(whole.substr(at, kSizes[i % 5]));
  }
  return chunks;
}

std::string Joined(const Names& chunks) {
  std::string whole;
  for (const std::string& chunk : chunks) whole += chunk;
  return whole;
}

class FaultTest : public ::testing::Test {
 protected:
  std::string Program() const { return dir_.LinkProgramOnce("multisum"); }

  static std::string Name(const char* prefix, int number) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%05d", prefix, number);
    return name;
  }

  TempDir dir_;
};

TEST_F(FaultTest, StandardInputInterruptedAgainAndAgain) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  const Names chunks = SlowInput();
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  int sent = 0;
  const Outcome outcome = Execute(
      {.program = Program(),
       .arguments = {"multisum", "md5sum"},
       .input_fd = fds[0],
       .environment = {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_HANDLER=1"},
       .alongside = [&](pid_t pid) { sent = FeedInterrupted(pid, [&] { return fds[1]; }, chunks); }});
  close(fds[0]);
  EXPECT_EQ(outcome.out, Md5(digest::TrimWhiteSpace(Joined(chunks))) + "\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(sent, 3 * static_cast<int>(chunks.size() + 2));
}

TEST_F(FaultTest, FifoOperandInterruptedAgainAndAgain) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  dir_.MakeFifo("fifo");
  const Names chunks = SlowInput();
  int sent = 0;
  const Outcome outcome = Execute(
      {.program = Program(),
       .arguments = {"multisum", "md5sum", "fifo"},
       .directory = dir_.path(),
       .environment = {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_HANDLER=1"},
       .alongside = [&](pid_t pid) {
         const std::string fifo = dir_ / "fifo";
         sent = FeedInterrupted(pid, [&] { return OpenWriter(pid, fifo); }, chunks);
       }});
  EXPECT_EQ(outcome.out, Md5Line("fifo", Joined(chunks)));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(sent, 3 * static_cast<int>(chunks.size() + 2));
}

// A standard input in non-blocking mode whose writer waits before every
// piece: each read first finds no data, the program waits until there is
// some, and the digest covers the whole input.
TEST_F(FaultTest, NonBlockingStandardInputIsWaitedFor) {
  const Names chunks = {" \t", "abc", std::string(100000, 'x'), "\xC2", "\xA0\n"};
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  int waits = 0;
  const Outcome outcome = Execute(
      {.program = Program(),
       .arguments = {"multisum", "md5sum"},
       .input_fd = fds[0],
       .alongside = [&](pid_t pid) {
         for (const std::string& chunk : chunks) {
           char state = 'Z';
           WaitFor([&] {
             state = State(pid);
             return state == 'S' || state == 'Z';
           });
           if (state != 'S') break;
           ++waits;
           if (write(fds[1], chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
         }
         close(fds[1]);
       }});
  close(fds[0]);
  EXPECT_EQ(outcome.out, Md5(digest::TrimWhiteSpace(Joined(chunks))) + "\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(waits, static_cast<int>(chunks.size()));
}

// Lines longer than a pipe writes in one piece, to a reader so slow that
// the program waits in nearly every write: the signals cut the writes
// short or interrupt them before a byte goes, and every line still comes
// whole and in order. Each name is 4,000 bytes, 255 of them the file's own.
TEST_F(FaultTest, WritesInterruptedAgainAndAgain) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  std::string directory;
  for (char level = 'a'; level < 'a' + 18; ++level) directory += std::string(200, level) + "/";
  directory += std::string(4000 - 255 - 1 - directory.size(), 'z');
  std::string expected;
  for (int i = 0; i < 40; ++i) {
    const std::string path = directory + "/" + Name("", i) + std::string(250, 'n');
    ASSERT_EQ(path.size(), 4000u);
    dir_.WriteFile("files/" + path, path.substr(path.size() - 255));
    expected += digest::StrHash("sha512sum", path.substr(path.size() - 255)) + "  " + path + "\n";
  }
  ASSERT_GT(expected.size(), 40u * 4096);
  int sent = 0;
  const Outcome outcome =
      Execute({.program = Program(),
               .arguments = {"multisum", "sha512sum", directory + "/*"},
               .directory = dir_ / "files",
               .environment = {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_HANDLER=1"},
               .read_output_slowly = true,
               .alongside = [&](pid_t pid) { sent = InterruptUntilEnd(pid); }});
  EXPECT_EQ(outcome.out, expected);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_GE(sent, 20);
}

// Every descriptor's third read fails. A file that needs a third read,
// even one that would only have seen the end, has no line; the files read
// whole in two reads keep theirs, in the same run.
TEST_F(FaultTest, ReadFailingPartWayLosesOnlyThatFile) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  struct File {
    const char* name;
    std::size_t size;
    bool printed;
  };
  const File files[] = {
      {"a-empty", 0, true},          {"b-small", 100, true},
      {"c-one-block", 8192, true},   {"d-two-blocks", 16384, false},
      {"e-three-blocks", 3 * 8192 + 100, false}, {"f-small", 5000, true},
  };
  std::string expected;
  for (const File& file : files) {
    std::string content(file.size, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 253);
    dir_.WriteFile(std::string("files/") + file.name, content);
    if (file.printed) expected += Md5Line(file.name, content);
  }
  const Outcome outcome = Execute({.program = Program(),
                                   .arguments = {"multisum", "md5sum", "*"},
                                   .directory = dir_ / "files",
                                   .environment = {"LD_PRELOAD=" FAULT_SHIM,
                                                   "MULTISUM_SHIM_FAIL_READ=3"}});
  EXPECT_EQ(outcome.out, expected);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
}

class BrokenPipeTest : public FaultTest {
 protected:
  // More lines than a pipe holds, so the program is still writing when the
  // reader goes away. The FIFO after the files shows whether the program
  // went on to them: a helper opens its writing end as soon as the program
  // opens it, so such a run ends instead of waiting.
  void SetUp() override {
    for (int i = 0; i < kFiles; ++i) dir_.WriteFile("files/" + Name("f", i), Name("f", i));
    dir_.MakeFifo("files/g-fifo");
  }

  Outcome RunReadingOneLine(bool keep_sigpipe_ignored) {
    return Execute({.program = Program(),
                    .arguments = {"multisum", "md5sum", "*"},
                    .directory = dir_ / "files",
                    .keep_sigpipe_ignored = keep_sigpipe_ignored,
                    .close_output_after_line = true,
                    .alongside = [&](pid_t pid) {
                      const int fd = OpenWriter(pid, dir_ / "files/g-fifo");
                      fifo_opened_ = fd >= 0;
                      if (fd >= 0) close(fd);
                    }});
  }

  static std::string FirstLine(const std::string& out) { return out.substr(0, out.find('\n') + 1); }

  static constexpr int kFiles = 3000;
  bool fifo_opened_ = false;
};

TEST_F(BrokenPipeTest, EndsBySigpipeSilently) {
  const Outcome outcome = RunReadingOneLine(false);
  EXPECT_EQ(FirstLine(outcome.out), Md5Line("f00000", "f00000"));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.signal, SIGPIPE);
  EXPECT_FALSE(fifo_opened_);
}

// With SIGPIPE ignored the write fails instead: the run stops there with
// the reason, and opens no further file.
TEST_F(BrokenPipeTest, IgnoredSigpipeStopsTheRunWithAWriteError) {
  const Outcome outcome = RunReadingOneLine(true);
  EXPECT_EQ(FirstLine(outcome.out), Md5Line("f00000", "f00000"));
  EXPECT_EQ(outcome.err, "multisum: write error: Broken pipe\n");
  EXPECT_EQ(outcome.signal, 0);
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_FALSE(fifo_opened_);
}

}  // namespace
}  // namespace multisum::test
