// The schedule of an ordered run, driven by hand on one thread: what a
// worker may claim while another is held up at the first item of its claim.
#include "run/schedule.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace multisum::run {
namespace {

// Fills the window of SCHEDULE with items, as the calling thread does.
void FillWindow(Schedule& schedule) {
  while (schedule.NextToTake() < schedule.window()) {
    ASSERT_TRUE(schedule.AwaitRoom());
    schedule.Taken(schedule.NextToTake());
  }
}

// One worker claims several items and is held up at the first: another
// worker gets every other item of the window, those of that claim too, and
// the first finds the rest of its claim begun by the other.
TEST(ScheduleTest, TheRestOfAClaimHeldUpAtItsFirstItemGoesToAnotherWorker) {
  Schedule schedule(32, 2);
  FillWindow(schedule);
  Schedule::Claim held;
  ASSERT_TRUE(schedule.AwaitClaim(held));
  ASSERT_EQ(held.first, 0u);
  ASSERT_GT(held.count, 1u) << "a full window is claimed a few items at a time";
  ASSERT_TRUE(schedule.Begin(0));

  std::vector<bool> begun(schedule.window());
  for (std::size_t others = 0; others + 1 < schedule.window();) {
    Schedule::Claim claim;
    ASSERT_TRUE(schedule.AwaitClaim(claim));
    for (std::size_t index = claim.first; index < claim.first + claim.count; ++index) {
      if (!schedule.Begin(index)) continue;
      ASSERT_FALSE(begun[index]);
      begun[index] = true;
      schedule.Finish(index);
      ++others;
    }
  }
  for (std::size_t index = 1; index < held.count; ++index) {
    EXPECT_FALSE(schedule.Begin(index)) << "item " << index << " begun twice";
  }
  // Once the held item is done, every item is ready in order.
  schedule.Finish(0);
  ASSERT_TRUE(schedule.IsOldest(0));
  ASSERT_TRUE(schedule.TakeTurn());
  for (std::size_t index = 0; index < schedule.window(); ++index) {
    EXPECT_EQ(schedule.StateOf(index), Schedule::State::kDone) << index;
  }
  schedule.Delivered(schedule.window());
  schedule.GiveTurn();
}

}  // namespace
}  // namespace multisum::run
