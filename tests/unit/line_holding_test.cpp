// When result lines may wait to go out together: never where holding is
// not allowed, and never once they fill the most that is held, however
// recent they are.
#include "run/line_holding.hpp"

#include <gtest/gtest.h>

namespace multisum::run {
namespace {

constexpr std::size_t kFull = LineHolding::kHeldBytes;

TEST(LineHolding, LinesThatFillTheHoldGoOutAtOnce) {
  // Each case on a holding of its own, asked once: the first lines held
  // are as recent as lines can be.
  EXPECT_TRUE(LineHolding(true).MayWait(0));
  EXPECT_TRUE(LineHolding(true).MayWait(kFull - 1));
  EXPECT_FALSE(LineHolding(true).MayWait(kFull));
  EXPECT_FALSE(LineHolding(true).MayWait(4 * kFull));
}

TEST(LineHolding, NothingWaitsWhereHoldingIsNotAllowed) {
  EXPECT_FALSE(LineHolding(false).MayWait(0));
  EXPECT_FALSE(LineHolding(false).MayWait(1));
}

}  // namespace
}  // namespace multisum::run
