// Standard output that refuses lines, through the real executable: a full
// device, a closed descriptor and a pipe without a reader, in every mode
// that writes. The run stops at the first line it cannot write and says why.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/checksums.hpp"
#include "support/child_watch.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

std::string WriteError(int error) {
  return std::string("md5sum: write error: ") + std::strerror(error) + "\n";
}

// One mode of the program, and the links it leaves when its first line is
// refused: the installer reports each link after making it.
struct Mode {
  const char* what;
  Names arguments;  // after argument zero
  std::optional<std::string> input;
  Names links;  // sorted
};

// A checksum list naming a.txt, then the FIFO.
const std::string kList = Md5("abc") + "  a.txt\n" + Md5("") + "  b-fifo\n";

const Mode kModes[] = {
    {"files", {"a.txt", "b-fifo"}, std::nullopt, {}},
    {"tagged files", {"-tag", "a.txt", "b-fifo"}, std::nullopt, {}},
    {"verification", {"-c", "SUMS"}, std::nullopt, {}},
    {"verification of standard input", {"-c"}, kList, {}},
    {"standard input", {}, "abc\n", {}},
    {"author notice", {"-author"}, std::nullopt, {}},
    {"installer", {"-install", "links"}, std::nullopt, {"md5sum"}},
};

// A standard output that refuses every write, and the reason it gives.
struct Sink {
  const char* what;
  int error;
  void (*apply)(Run& run);
};

const Sink kSinks[] = {
    {"full device", ENOSPC, [](Run& run) { run.output_file = "/dev/full"; }},
    {"closed descriptor", EBADF, [](Run& run) { run.close_output = true; }},
    {"pipe without a reader, SIGPIPE ignored", EPIPE,
     [](Run& run) {
       run.output_unread = true;
       run.keep_sigpipe_ignored = true;
     }},
};

// A directory holding the program as md5sum, the file a.txt, the FIFO
// b-fifo after it, the list SUMS of both and the empty directory links. The FIFO shows whether a
// run went on to the next file: a helper opens its writing end as soon as
// the program opens it for reading, so such a run ends instead of waiting.
class Scene {
 public:
  Scene() : program_(dir_.LinkProgram("md5sum")) {
    dir_.WriteFile("a.txt", "abc");
    dir_.MakeFifo("b-fifo");
    dir_.MakeDirectory("links");
    dir_.WriteFile("SUMS", kList);
  }

  // Runs MODE with the output settings of RUN.
  Outcome RunMode(const Mode& mode, Run run) {
    run.program = program_;
    run.arguments = {"md5sum"};
    run.arguments.insert(run.arguments.end(), mode.arguments.begin(), mode.arguments.end());
    run.input = mode.input;
    run.directory = dir_.path();
    run.alongside = [&](pid_t pid) {
      const int writer = OpenWriter(pid, dir_ / "b-fifo");
      fifo_opened_ = writer >= 0;
      if (writer >= 0) close(writer);
    };
    return Execute(run);
  }

  // No further file was opened and no further link made after the refused
  // line.
  void ExpectStoppedAtOnce(const Mode& mode) const {
    EXPECT_FALSE(fifo_opened_);
    EXPECT_EQ(Entries(dir_ / "links"), mode.links);
  }

 private:
  TempDir dir_;
  std::string program_;
  bool fifo_opened_ = false;
};

TEST(WriteFailure, StopsAtTheFirstRefusedLineWithTheReason) {
  for (const Sink& sink : kSinks) {
    for (const Mode& mode : kModes) {
      SCOPED_TRACE(std::string(mode.what) + " to a " + sink.what);
      Scene scene;
      test::Run run;
      sink.apply(run);
      const Outcome outcome = scene.RunMode(mode, run);
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.err, WriteError(sink.error));
      EXPECT_EQ(outcome.exit_status, 1);
      EXPECT_EQ(outcome.signal, 0);
      scene.ExpectStoppedAtOnce(mode);
    }
  }
}

// Under the default handling of SIGPIPE the first write to the pipe ends the
// process by that signal, which tells the failure itself.
TEST(WriteFailure, PipeWithoutAReaderEndsBySigpipeUnderItsDefault) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.what);
    Scene scene;
    const Outcome outcome = scene.RunMode(mode, {.output_unread = true});
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.signal, SIGPIPE);
    scene.ExpectStoppedAtOnce(mode);
  }
}

// A standard output in non-blocking mode whose reader is slow has no room
// for most writes at first; each is waited for, and every line comes whole.
TEST(WriteFailure, NonBlockingOutputIsWaitedForNotRefused) {
  TempDir dir;
  std::string expected;
  for (int i = 0; i < 1000; ++i) {
    const std::string name = std::to_string(1000 + i) + std::string(200, 'n');
    dir.WriteFile("files/" + name, name);
    expected += Md5(name) + "  " + name + "\n";
  }
  ASSERT_GT(expected.size(), 3u * 65536);
  const Outcome outcome = Execute({.program = dir.LinkProgram("md5sum"),
                                   .arguments = {"md5sum", "*"},
                                   .directory = dir / "files",
                                   .nonblocking_output = true,
                                   .read_output_slowly = true});
  EXPECT_TRUE(outcome.out == expected) << outcome.out.size() << " bytes of " << expected.size();
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace multisum::test
