// The one owner of the terminal's signal dispositions in a process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <optional>

#include "base/terminal.hpp"

namespace multisum::os {
namespace {

struct sigaction DispositionOf(int signal_number) {
  struct sigaction action {};
  sigaction(signal_number, nullptr, &action);
  return action;
}

TEST(TerminalSignalsDeathTest, SecondOwnerWhileOneLivesEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TerminalSignals first(STDERR_FILENO, "\r");
        TerminalSignals second(STDERR_FILENO, "\r");
      },
      "^multisum: a second TerminalSignals while one lives\n$");
}

// One after another is how a process uses them: each takes the handlers (that of a resize always)
// and gives back what it found.
TEST(TerminalSignals, OwnersOneAfterAnotherEachTakeAndGiveBackTheHandlers) {
  const auto before = DispositionOf(SIGWINCH).sa_handler;
  for (int round = 0; round < 2; ++round) {
    std::optional<TerminalSignals> owner;
    owner.emplace(STDERR_FILENO, "\r");
    EXPECT_NE(DispositionOf(SIGWINCH).sa_handler, before) << round;
    owner.reset();
    EXPECT_EQ(DispositionOf(SIGWINCH).sa_handler, before) << round;
  }
}

}  // namespace
}  // namespace multisum::os
