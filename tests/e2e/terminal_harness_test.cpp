// The pseudo-terminal harness itself: its screen model, and real children
// on a real pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "support/terminal.hpp"

namespace multisum::test {
namespace {

// A carriage return moves the cursor without erasing: "abc\rX" leaves "bc" standing behind the X.
// Only the erase sequences clear text, from the cursor on for K and 0K, the whole line for 2K.
TEST(Screen, AppliesReturnsLineEndsAndErasures) {
  const struct {
    const char* bytes;
    const char* text;
  } cases[] = {
      {"a\r\nb\r\n", "a\nb\n"},
      {"abc\rX", "Xbc"},
      {"abc\r\033[K", ""},
      {"abcdef\r\033[2K", ""},
      {"abcdef\rab\033[0K", "ab"},
      {"\r 10%\033[K\r\033[Kresult\r\n\r 20%\033[K", "result\n 20%"},
      {"\r 10%\033[K\r\033[Kresult\r\n\r 20%\033[K\r\033[K", "result\n"},
      {"ab\bc", "ac"},
      {"\xC3\xA9t\xC3\xA9\r\n", "\xC3\xA9t\xC3\xA9\n"},
  };
  for (const auto& c : cases) {
    Screen screen(80);
    screen.Apply(c.bytes);
    EXPECT_EQ(screen.Text(), c.text) << c.bytes;
    EXPECT_FALSE(screen.Wrapped());
    EXPECT_FALSE(screen.Unknown());
  }
}

TEST(Screen, FramesAreTheLinesDrawnOverEachOther) {
  Screen screen(80);
  // The erasure after " 20%" arrives with the next Apply, so the frames must not depend on how the
  // bytes are cut into pieces. "line" is ended by a line feed rather than drawn over, and so is no
  // frame.
  screen.Apply("\r 10%\033[K\r 20%");
  screen.Apply("\033[K\r\033[Kline\r\n\r\xC3\xA9 30%\033[K");
  EXPECT_EQ(screen.Frames(), (std::vector<std::string>{" 10%", " 20%", "\xC3\xA9 30%"}));
}

// Filling the last column does not wrap by itself; the sixth character on a screen of five columns
// does, and Text() then shows the break as a line feed.
TEST(Screen, WrapsOnlyPastTheLastColumn) {
  Screen exact(5);
  exact.Apply("abcde\r\n");
  EXPECT_FALSE(exact.Wrapped());
  Screen over(5);
  over.Apply("abcdef");
  EXPECT_TRUE(over.Wrapped());
  EXPECT_EQ(over.Text(), "abcde\nf");
}

TEST(Screen, TellsOfSequencesItDoesNotKnow) {
  Screen screen(80);
  screen.Apply("\033[1mbold");
  EXPECT_TRUE(screen.Unknown());
}

TerminalRun Shell(const std::string& script, unsigned short columns = 80) {
  return {.program = "/bin/sh", .arguments = {"sh", "-c", script}, .columns = columns};
}

TEST(ExecuteOnTerminal, BothOutputsLandOnOneScreen) {
  const TerminalOutcome outcome = ExecuteOnTerminal(
      Shell("printf 'a\\n'; printf '\\rbusy\\033[K' >&2; printf '\\r\\033[K' >&2; printf 'b\\n'"));
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.received, "a\r\n\rbusy\033[K\r\033[Kb\r\n");  // the terminal turns "\n" into "\r\n"
  const Screen screen = outcome.ScreenAfter(80);
  EXPECT_EQ(screen.Text(), "a\nb\n");
  EXPECT_EQ(screen.Frames(), std::vector<std::string>{"busy"});
}

TEST(ExecuteOnTerminal, OutputToAPipeLeavesStandardErrorOnTheTerminal) {
  // stty asks the terminal on its standard input for the size, hence <&2; >&2 then sends the
  // answer to the terminal, as standard output is the pipe.
  TerminalRun run = Shell("test -t 2 && ! test -t 1 && echo piped; stty size <&2 >&2");
  run.columns = 37;
  run.output_on_terminal = false;
  const TerminalOutcome outcome = ExecuteOnTerminal(run);
  EXPECT_EQ(outcome.out, "piped\n");
  EXPECT_EQ(outcome.ScreenAfter(37).Text(), "24 37\n");
}

TEST(ExecuteOnTerminal, InterruptKeyEndsTheChildBySigint) {
  // exec puts sleep in the shell's place, so the process that the signal ends is the child itself.
  TerminalRun run = Shell("printf ready >&2; exec sleep 30");
  run.alongside = [](pid_t, TerminalControl& terminal) {
    // Waiting first fixes the order of "ready" and the echoed ^C. A failed ASSERT leaves only this
    // lambda, not the test.
    ASSERT_TRUE(terminal.WaitForReceived(
        [](const std::string& received) { return received == "ready"; }));
    terminal.PressInterrupt();
  };
  const TerminalOutcome outcome = ExecuteOnTerminal(run);
  EXPECT_EQ(outcome.signal, SIGINT);
  EXPECT_EQ(outcome.ScreenAfter(80).Text(), "ready^C");  // the terminal's echo of the key
}

TEST(ExecuteOnTerminal, ResizeReachesTheChild) {
  // The trap is set before "ready" is printed, so the resize cannot come too early. A shell runs a
  // trap only once its foreground command ends, so the sleeps are short.
  TerminalRun run = Shell(
      "trap 'stty size <&2 >&2; exit 0' WINCH; printf 'ready\\n' >&2; "
      "while :; do sleep 0.01; done");
  run.alongside = [](pid_t, TerminalControl& terminal) {
    ASSERT_TRUE(terminal.WaitForReceived(
        [](const std::string& received) { return received == "ready\r\n"; }));
    terminal.Resize(52);
  };
  const TerminalOutcome outcome = ExecuteOnTerminal(run);
  EXPECT_EQ(outcome.exit_status, 0);
  // Resize changes the columns alone; the 24 rows stay.
  EXPECT_EQ(outcome.ScreenAfter(52).Text(), "ready\n24 52\n");
}

}  // namespace
}  // namespace multisum::test
