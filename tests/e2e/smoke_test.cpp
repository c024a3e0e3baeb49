/*
 * Runs the built program once through a link named sha256sum and checks all it gives back: the
 * digest line, an empty standard error and status 0.
 */
#include <gtest/gtest.h>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

TEST(Smoke, Sha256OfStandardInputThroughItsLink) {
  TempDir dir;
  Outcome outcome = Execute({.program = dir.LinkProgram("sha256sum"),
                             .arguments = {"sha256sum"},
                             .input = "abc\n"});
  EXPECT_EQ(outcome.out, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace multisum::test
