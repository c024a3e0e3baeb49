// -progress on a pseudo-terminal: the line drawn while the run is long, and
// the screen it leaves, compared with the same run without the option.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "reference/whole_buffer.hpp"
#include "support/child_watch.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal.hpp"

namespace multisum::test {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t kPiece = 16 * 1024;
// Long enough that the line is drawn a few times: it waits half a second,
// then draws at most four times a second. A run watched on the terminal is
// fed slowly only until it has drawn what the test waits for.
constexpr std::size_t kPieces = 12;
constexpr milliseconds kPause{100};
// The run without the option draws nothing: it only has to leave the same
// screen, so its FIFO is fed without pauses.
constexpr milliseconds kAtOnce{0};

// A file of 64 GiB that holds no block: read at full speed, it lasts far
// longer than any test waits.
constexpr std::uintmax_t kHugeSize = std::uintmax_t{64} << 30;

// How many times the line was drawn in what the terminal RECEIVED.
std::size_t FrameCount(const std::string& received) {
  Screen screen(200);
  screen.Apply(received);
  return screen.Frames().size();
}

bool HasFrame(const std::string& received, const std::string& part) {
  Screen screen(200);
  screen.Apply(received);
  for (const std::string& frame : screen.Frames()) {
    if (frame.find(part) != std::string::npos) return true;
  }
  return false;
}

// The amount that leads a frame, "1.5 MiB ...", in bytes.
double LeadingBytes(const std::string& frame) {
  std::smatch match;
  static const std::regex amount(R"(^([0-9.]+) (B|KiB|MiB|GiB))");
  if (!std::regex_search(frame, match, amount)) return -1;
  const std::string unit = match[2];
  const double scale = unit == "B" ? 1 : unit == "KiB" ? 1024.0 : unit == "MiB" ? 1048576.0 : 1073741824.0;
  return std::stod(match[1]) * scale;
}

class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() {
    dir_.WriteFile("a", "abc");
    dir_.WriteFile("z", "xyz");
  }

  TerminalRun Run(std::vector<std::string> arguments, unsigned short columns = 80) {
    arguments.insert(arguments.begin(), "sha256sum");
    return {.program = dir_.LinkProgramOnce("sha256sum"), .arguments = arguments,
            .directory = dir_.path(), .columns = columns};
  }

  // Feeds the FIFO NAME while the run reads it, a piece every PAUSE until
  // the terminal has received FRAMES frames of the line, the rest at once.
  TerminalRun Feeding(TerminalRun run, const std::string& name, milliseconds pause = kPause,
                      std::size_t frames = 1) {
    const std::string fifo = dir_ / name;
    run.alongside = [fifo, pause, frames](pid_t pid, TerminalControl& terminal) {
      FeedSlowly(pid, fifo, kPieces, kPiece, pause,
                 [&] { return FrameCount(terminal.Received()) >= frames; });
    };
    return run;
  }

  // Waits for a frame holding PART, then ends the run with SIGNAL_NUMBER,
  // by the interrupt key for SIGINT, while the FIFO NAME (if any) is fed.
  TerminalRun EndingAfterFrame(TerminalRun run, const std::string& part, int signal_number,
                               const std::string& name = "") {
    const std::string fifo = name.empty() ? "" : dir_ / name;
    run.alongside = [fifo, part, signal_number](pid_t pid, TerminalControl& terminal) {
      std::thread feeder;
      if (!fifo.empty()) feeder = std::thread([&] { FeedSlowly(pid, fifo, 600, kPiece, kPause); });
      EXPECT_TRUE(terminal.WaitForReceived(
          [&](const std::string& received) { return HasFrame(received, part); }));
      if (signal_number == SIGINT) {
        terminal.PressInterrupt();
      } else {
        kill(pid, signal_number);
      }
      if (feeder.joinable()) feeder.join();
    };
    return run;
  }

  void MakeHuge(const std::string& name) {
    dir_.WriteFile(name, "");
    std::filesystem::resize_file(dir_ / name, kHugeSize);
  }

  TempDir dir_;
};

// The screen, once carriage returns and line clears are applied, holds what
// the run without the option leaves, with standard output on the same
// terminal and elsewhere.
TEST_F(ProgressTest, FinalScreenEqualsTheRunWithout) {
  dir_.MakeFifo("m.fifo");
  for (const bool on_terminal : {true, false}) {
    TerminalRun plain = Feeding(Run({"a", "m.fifo", "z"}), "m.fifo", kAtOnce);
    TerminalRun progress = Feeding(Run({"-progress", "a", "m.fifo", "z"}), "m.fifo");
    plain.output_on_terminal = progress.output_on_terminal = on_terminal;
    const TerminalOutcome without = ExecuteOnTerminal(plain);
    const TerminalOutcome with = ExecuteOnTerminal(progress);
    EXPECT_FALSE(with.ScreenAfter(80).Frames().empty()) << "the run lasted over a second";
    EXPECT_EQ(with.ScreenAfter(80).Text(), without.ScreenAfter(80).Text()) << on_terminal;
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.exit_status, 0);
  }
}

// With several jobs the line shows them together, and the screen still
// ends as the run without the line leaves it.
TEST_F(ProgressTest, SeveralJobsFinalScreenEqualsTheRunWithout) {
  dir_.MakeFifo("m.fifo");
  dir_.WriteFile("SUMS", std::string(64, '0') + "  a\n" + std::string(64, '1') + "  m.fifo\n" +
                             std::string(64, '2') + "  missing\n" + std::string(64, '3') + "  z\n");
  const std::vector<std::vector<std::string>> cases = {{"a", "m.fifo", "z"}, {"-c", "SUMS"}};
  for (const std::vector<std::string>& arguments : cases) {
    std::vector<std::string> with_line = {"-progress", "-jobs", "2"};
    with_line.insert(with_line.end(), arguments.begin(), arguments.end());
    std::vector<std::string> plain = {"-jobs", "2"};
    plain.insert(plain.end(), arguments.begin(), arguments.end());
    const TerminalOutcome with = ExecuteOnTerminal(Feeding(Run(with_line), "m.fifo"));
    const TerminalOutcome without = ExecuteOnTerminal(Feeding(Run(plain), "m.fifo", kAtOnce));
    EXPECT_FALSE(with.ScreenAfter(80).Frames().empty()) << arguments.front();
    EXPECT_EQ(with.ScreenAfter(80).Text(), without.ScreenAfter(80).Text()) << arguments.front();
    EXPECT_EQ(with.exit_status, without.exit_status);
  }
}

// A refused result line ends the run with the reason on the terminal, the
// line cleared before it.
TEST_F(ProgressTest, LineIsClearedBeforeTheWriteError) {
  dir_.MakeFifo("0.fifo");
  TerminalRun run = Feeding(Run({"-progress", "0.fifo", "a"}), "0.fifo");
  run.output_file = "/dev/full";
  const TerminalOutcome outcome = ExecuteOnTerminal(run);
  const Screen screen = outcome.ScreenAfter(80);
  EXPECT_FALSE(screen.Frames().empty());
  EXPECT_EQ(screen.Text(), "sha256sum: write error: No space left on device\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

TEST_F(ProgressTest, FramesRiseWhileAFifoFeedsAFile) {
  dir_.MakeFifo("slow.fifo");
  const TerminalOutcome outcome =
      ExecuteOnTerminal(Feeding(Run({"-progress", "slow.fifo"}), "slow.fifo", kPause, 3));
  const std::vector<std::string> frames = outcome.ScreenAfter(80).Frames();
  ASSERT_GE(frames.size(), 3u);
  double last = 0;
  for (const std::string& frame : frames) {
    EXPECT_NE(frame.find("/1 files"), std::string::npos) << frame;
    EXPECT_NE(frame.find("slow.fifo"), std::string::npos) << frame;
    const double bytes = LeadingBytes(frame);
    EXPECT_GE(bytes, last) << frame;
    last = bytes;
  }
  EXPECT_GT(last, LeadingBytes(frames.front()));
  EXPECT_LE(last, double{kPieces * kPiece});
}

// While -r still walks, the line counts the files found so far and shows no
// share: the walk of "zz" begins only after the FIFO named before it is read.
TEST_F(ProgressTest, FilesFoundSoFarWhileTheWalkGoesOn) {
  dir_.WriteFile("dd/a", "abc");
  dir_.WriteFile("zz/f", "xyz");
  dir_.MakeFifo("m.fifo");
  const TerminalOutcome with =
      ExecuteOnTerminal(Feeding(Run({"-progress", "-r", "dd", "m.fifo", "zz"}), "m.fifo"));
  const TerminalOutcome without =
      ExecuteOnTerminal(Feeding(Run({"-r", "dd", "m.fifo", "zz"}), "m.fifo", kAtOnce));
  bool finding = false;
  const Screen screen = with.ScreenAfter(80);
  for (const std::string& frame : screen.Frames()) {
    if (frame.find("1/2+ files") == std::string::npos) continue;
    finding = true;
    EXPECT_EQ(frame.find('%'), std::string::npos) << frame;
  }
  EXPECT_TRUE(finding) << with.received;
  EXPECT_EQ(screen.Text(), without.ScreenAfter(80).Text());
  EXPECT_EQ(with.out, without.out);
}

TEST_F(ProgressTest, NothingOnStandardErrorWhenItIsAFileOrAPipe) {
  dir_.MakeFifo("m.fifo");
  const std::string fifo = dir_ / "m.fifo";
  const Outcome piped = Execute({.program = dir_.LinkProgramOnce("sha256sum"),
                                 .arguments = {"sha256sum", "-progress", "a", "m.fifo"},
                                 .directory = dir_.path(),
                                 .alongside = [&](pid_t pid) {
                                   FeedSlowly(pid, fifo, kPieces, kPiece, kPause);
                                 }});
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(piped.exit_status, 0);

  TerminalRun to_file = Feeding(Run({"-progress", "a", "m.fifo"}), "m.fifo");
  to_file.error_file = dir_ / "err";
  const TerminalOutcome with = ExecuteOnTerminal(to_file);
  const TerminalOutcome without = ExecuteOnTerminal(Feeding(Run({"a", "m.fifo"}), "m.fifo", kAtOnce));
  EXPECT_EQ(ReadWholeFile(dir_ / "err"), "");
  EXPECT_EQ(with.received, without.received);
}

TEST_F(ProgressTest, NarrowTerminalNeverWraps) {
  const std::string name = "a-rather-long-name-for-a-narrow-terminal.fifo";
  dir_.MakeFifo(name);
  const TerminalOutcome with = ExecuteOnTerminal(Feeding(Run({"-progress", "a", name}, 20), name));
  const TerminalOutcome without = ExecuteOnTerminal(Feeding(Run({"a", name}, 20), name, kAtOnce));
  const Screen screen = with.ScreenAfter(20);
  ASSERT_FALSE(screen.Frames().empty());
  for (const std::string& frame : screen.Frames()) {
    EXPECT_LT(frame.size(), 20u) << frame;
    EXPECT_TRUE(std::regex_match(frame, std::regex(R"([0-9.]+ (B|KiB|MiB))"))) << frame;  // the leading figure alone
  }
  const Screen plain = without.ScreenAfter(20);
  // The result lines are wider than the terminal and wrap in both runs
  // alike; the progress line itself never adds a wrap.
  EXPECT_EQ(screen.Text(), plain.Text());
}

TEST_F(ProgressTest, RunUnderHalfASecondDrawsNothing) {
  const TerminalOutcome with = ExecuteOnTerminal(Run({"-progress", "a", "z"}));
  const TerminalOutcome without = ExecuteOnTerminal(Run({"a", "z"}));
  EXPECT_EQ(with.received, without.received);
  EXPECT_EQ(with.exit_status, 0);
}

TEST_F(ProgressTest, InterruptLeavesACleanLineAndTheSignalsStatus) {
  dir_.MakeFifo("slow.fifo");
  const std::string first_line = ExecuteOnTerminal(Run({"a"})).ScreenAfter(80).Text();
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const TerminalOutcome outcome = ExecuteOnTerminal(
        EndingAfterFrame(Run({"-progress", "a", "slow.fifo"}), "slow.fifo", signal_number, "slow.fifo"));
    EXPECT_EQ(outcome.signal, signal_number);
    std::string text = outcome.ScreenAfter(80).Text();
    // The terminal echoes the interrupt key as "^C" when the kernel gets to
    // it, which may come after the line was cleared; it is not the line.
    if (text.ends_with("^C")) text.resize(text.size() - 2);
    EXPECT_EQ(text, first_line) << signal_number;
  }
}

// Ctrl-Z stops the run with the line cleared, as a shell then shows its
// own lines on that screen; once continued, the line is drawn again and the
// run ends with the output of a run that was never stopped.
TEST_F(ProgressTest, StopClearsTheLineAndContinuingDrawsItAgain) {
  dir_.MakeFifo("slow.fifo");
  const std::string first_line = ExecuteOnTerminal(Run({"a"})).ScreenAfter(80).Text();
  // The screen without the terminal's echo of the suspend key, "^Z", which
  // comes when the kernel gets to it, before or after the line was cleared;
  // it is not the line.
  const auto text_without_echo = [](const std::string& received) {
    Screen screen(80);
    screen.Apply(received);
    std::string text = screen.Text();
    const std::size_t echo = text.find("^Z");
    if (echo != std::string::npos) text.erase(echo, 2);
    return text;
  };
  constexpr std::size_t kFedPieces = 30;
  TerminalRun run = Run({"-progress", "a", "slow.fifo"});
  run.as_job = true;
  bool stopped = false;
  bool cleared = false;
  std::atomic<std::size_t> received_at_stop = 0;
  std::atomic<bool> continued = false;
  const std::string fifo = dir_ / "slow.fifo";
  run.alongside = [&](pid_t job, TerminalControl& terminal) {
    // Slowly until the line is drawn again after the stop.
    const auto drawn_again = [&] {
      return continued && HasFrame(terminal.Received().substr(received_at_stop), "slow.fifo");
    };
    std::thread feeder([&] { FeedSlowly(job, fifo, kFedPieces, kPiece, kPause, drawn_again); });
    EXPECT_TRUE(terminal.WaitForReceived(
        [&](const std::string& received) { return HasFrame(received, "slow.fifo"); }));
    terminal.PressSuspend();
    stopped = WaitFor([&] { return State(job) == 'T'; });
    // What the run wrote before it stopped may still be on its way to the
    // test's reader; the process, stopped, adds nothing.
    cleared = terminal.WaitForReceived(
        [&](const std::string& received) { return text_without_echo(received) == first_line; });
    received_at_stop = terminal.Received().size();
    kill(job, SIGCONT);
    continued = true;
    feeder.join();
  };
  const TerminalOutcome outcome = ExecuteOnTerminal(run);
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(cleared) << outcome.received;
  EXPECT_TRUE(HasFrame(outcome.received.substr(received_at_stop), "slow.fifo"))
      << "drawn again once continued";
  EXPECT_EQ(outcome.exit_status, 0);
  const std::string content(kFedPieces * kPiece, 'x');
  EXPECT_EQ(text_without_echo(outcome.received),
            first_line + digest::StrHash("sha256sum", content) + "  slow.fifo\n");
}

TEST_F(ProgressTest, ResizeRefitsTheLine) {
  dir_.MakeFifo("slow.fifo");
  std::atomic<std::size_t> resized_at = 0;
  std::atomic<bool> resized = false;
  TerminalRun run = Run({"-progress", "slow.fifo"}, 100);
  const std::string fifo = dir_ / "slow.fifo";
  run.alongside = [&](pid_t pid, TerminalControl& terminal) {
    // Slowly until two frames followed the resize: the first may have been
    // on its way already.
    const auto refitted = [&] {
      return resized && FrameCount(terminal.Received().substr(resized_at)) >= 2;
    };
    std::thread feeder([&] { FeedSlowly(pid, fifo, 20, kPiece, kPause, refitted); });
    EXPECT_TRUE(terminal.WaitForReceived(
        [](const std::string& received) { return HasFrame(received, "slow.fifo"); }));
    terminal.Resize(30);
    resized_at = terminal.Received().size();
    resized = true;
    feeder.join();
  };
  const TerminalOutcome outcome = ExecuteOnTerminal(run);
  Screen after(30);
  after.Apply(outcome.received.substr(resized_at));
  ASSERT_GE(after.Frames().size(), 2u);
  // The first frame after the resize may have been on its way already.
  for (std::size_t i = 1; i < after.Frames().size(); ++i) EXPECT_LT(after.Frames()[i].size(), 30u);
  EXPECT_EQ(outcome.exit_status, 0);
}

TEST_F(ProgressTest, VerificationFinalScreenEqualsTheRunWithout) {
  dir_.MakeFifo("slow.fifo");
  dir_.WriteFile("SUMS", std::string(64, '0') + "  a\n" + std::string(64, '1') + "  slow.fifo\n" +
                             std::string(64, '2') + "  missing\n");
  const TerminalOutcome with =
      ExecuteOnTerminal(Feeding(Run({"-progress", "-c", "SUMS"}), "slow.fifo"));
  const TerminalOutcome without =
      ExecuteOnTerminal(Feeding(Run({"-c", "SUMS"}), "slow.fifo", kAtOnce));
  EXPECT_FALSE(with.ScreenAfter(80).Frames().empty());
  EXPECT_EQ(with.ScreenAfter(80).Text(), without.ScreenAfter(80).Text());
  EXPECT_EQ(with.exit_status, 1);
}

// The share is that of the bytes to read, here nearly all in the last
// file: from the start for a list file, which is read once before the
// files, and for standard input that is a regular file, read once from
// where it stands and then again from there; for a list on a pipe only
// once the list has been read to its end, which one job reaches only after
// the file of its last line.
TEST_F(ProgressTest, VerificationShowsItsFigures) {
  MakeHuge("big");
  const std::string zeros = "0000000000000000000000000000000000000000000000000000000000000000";
  const std::string first = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  a\n";
  const std::string list = first + zeros + "  z\n" + zeros + "  big\n";
  dir_.WriteFile("SUMS", list);
  enum class Source { kListFile, kPipe, kStandardInputFile, kStandardInputPastALine };
  for (const Source source : {Source::kListFile, Source::kPipe, Source::kStandardInputFile,
                              Source::kStandardInputPastALine}) {
    SCOPED_TRACE(static_cast<int>(source));
    int input = -1;
    if (source == Source::kPipe) {
      int ends[2] = {-1, -1};
      ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
      ASSERT_EQ(write(ends[1], list.data(), list.size()), static_cast<ssize_t>(list.size()));
      close(ends[1]);
      input = ends[0];
    } else {
      input = open((dir_ / "SUMS").c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_GE(input, 0);
      if (source == Source::kStandardInputPastALine) {
        ASSERT_EQ(lseek(input, static_cast<off_t>(first.size()), SEEK_SET),
                  static_cast<off_t>(first.size()));
      }
    }
    const bool past_a_line = source == Source::kStandardInputPastALine;
    TerminalRun run = EndingAfterFrame(
        Run(source == Source::kListFile ? std::vector<std::string>{"-progress", "-c", "SUMS"}
                                        : std::vector<std::string>{"-progress", "-c"},
            100),
        "file ", SIGTERM);
    run.input_fd = input;
    const TerminalOutcome outcome = ExecuteOnTerminal(run);
    close(input);
    EXPECT_EQ(outcome.signal, SIGTERM);
    const Screen screen = outcome.ScreenAfter(100);
    const std::string rest = std::string(past_a_line ? "1" : "2") +
                             R"( verified  1 failed  file \d+%  [0-9.]+ (B|KiB|MiB|GiB)/s  )";
    const std::regex line(source == Source::kPipe
                              ? "^" + rest + "big$"
                              : R"(^  \d%  [0-9.]+/64\.0 GiB  )" + rest + R"([0-9:]+ left  big$)");
    bool seen = false;
    for (const std::string& frame : screen.Frames()) seen = seen || std::regex_match(frame, line);
    EXPECT_TRUE(seen) << outcome.received;
    EXPECT_EQ(screen.Text(), past_a_line ? "z: FAILED\n" : "a: OK\nz: FAILED\n");
  }
}

TEST_F(ProgressTest, StandardInputFromAPipeShowsItsFigures) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  TerminalRun run = Run({"-progress"});
  run.input_fd = ends[0];
  const int writer = ends[1];
  run.alongside = [writer](pid_t, TerminalControl& terminal) {
    const std::string piece(kPiece, 'x');
    bool slow = true;  // until the line is drawn, then the rest at once
    for (std::size_t i = 0; i < kPieces; ++i) {
      EXPECT_EQ(write(writer, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      if (!slow) continue;
      std::this_thread::sleep_for(kPause);
      slow = FrameCount(terminal.Received()) == 0;
    }
    close(writer);
  };
  const TerminalOutcome outcome = ExecuteOnTerminal(run);
  close(ends[0]);
  const Screen screen = outcome.ScreenAfter(80);
  const std::regex line(R"(^[0-9.]+ (B|KiB)  [0-9.]+ (B|KiB|MiB)/s  \d:\d\d elapsed$)");
  ASSERT_FALSE(screen.Frames().empty());
  for (const std::string& frame : screen.Frames()) EXPECT_TRUE(std::regex_match(frame, line)) << frame;
  EXPECT_EQ(screen.Text(), digest::StrHash("sha256sum", std::string(kPieces * kPiece, 'x')) + "\n");
  EXPECT_EQ(outcome.exit_status, 0);
}

TEST_F(ProgressTest, StandardInputOfKnownSizeShowsPercentAndTimeLeft) {
  MakeHuge("big");
  const int input = open((dir_ / "big").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(input, 0);
  TerminalRun run = EndingAfterFrame(Run({"-progress"}), " left", SIGTERM);
  run.input_fd = input;
  const TerminalOutcome outcome = ExecuteOnTerminal(run);
  close(input);
  EXPECT_EQ(outcome.signal, SIGTERM);
  const Screen screen = outcome.ScreenAfter(80);
  const std::regex line(
      R"(^ *\d+%  [0-9.]+/64\.0 GiB  [0-9.]+ (KiB|MiB|GiB)/s  \d:\d\d elapsed  [0-9:]+ left$)");
  bool seen = false;
  for (const std::string& frame : screen.Frames()) seen = seen || std::regex_match(frame, line);
  EXPECT_TRUE(seen) << outcome.received;
  EXPECT_EQ(screen.Text(), "");
}

}  // namespace
}  // namespace multisum::test
