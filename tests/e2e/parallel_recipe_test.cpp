// The recipe for checksumming a tree in shards (docs/RECIPES.md), run as
// it is written there with GNU parallel on this machine: its merged list must be
// the list of one run over the whole tree, byte for byte, and its merge
// must fail on a shard list that is missing or wrong.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/process.hpp"
#include "support/recipe.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

class ParallelRecipe : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_WITHOUT(MissingPrograms({"parallel"}, "install GNU parallel (Debian package parallel)"));
    recipe_ = RecipeUnder("## On one machine, with GNU parallel");
    ASSERT_NE(recipe_.steps.find("parallel"), std::string::npos) << "no recipe found in docs/RECIPES.md";
    ASSERT_NE(recipe_.merge.find("-merge"), std::string::npos) << "the recipe ends in no merge";
    dir_.MakeDirectory("bin");
    dir_.MakeDirectory("work");
    dir_.LinkProgram("bin/sha256sum");
    WriteAwkwardTree(dir_, "work/photos");
  }

  // Runs SCRIPT in DIRECTORY, multisum's sha256sum first in PATH.
  Outcome RunScript(const std::string& script, const std::string& directory) const {
    return Execute({.program = "/bin/sh",
                    .arguments = {"sh", "-ec", script},
                    .directory = directory,
                    .environment = {"PATH=" + dir_ / "bin" + ":" + std::getenv("PATH")},
                    .unset = {"PATH"}});
  }

  std::string OneRunList() const {
    const Outcome whole = Execute({.program = dir_ / "bin/sha256sum",
                                   .arguments = {"sha256sum", "-z", "-r", "photos"},
                                   .directory = dir_ / "work"});
    EXPECT_EQ(whole.exit_status, 0) << whole.err;
    return whole.out;
  }

  TempDir dir_;
  Recipe recipe_;
};

TEST_F(ParallelRecipe, MergedShardsEqualTheOneRunList) {
  const Outcome run = RunScript(recipe_.steps + recipe_.merge, dir_ / "work");
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "");

  const std::string merged = ReadWholeFile(dir_ / "work/photos.sum");
  const std::string whole = OneRunList();
  EXPECT_TRUE(merged == whole) << "merged:\n" << merged << "\none run:\n" << whole;
  EXPECT_NE(merged.find("photos/new\nline"), std::string::npos);
  EXPECT_EQ(CountFiles(dir_ / "work", "shard.", ".part"), 0u);
}

TEST_F(ParallelRecipe, MergeFailsOnAShardListMissingOrWrong) {
  ASSERT_EQ(RunScript(recipe_.steps, dir_ / "work").exit_status, 0);
  for (const ListDamage& damage : ListDamages()) {
    SCOPED_TRACE(damage.what);
    TempDir place;
    CopyShards(dir_ / "work", place.path());
    damage.apply(place.path());
    const Outcome merge = RunScript(recipe_.merge, place.path());
    EXPECT_EQ(merge.exit_status, 1);
    EXPECT_NE(merge.err.find(damage.list), std::string::npos) << merge.err;
  }
}

// A shard whose list cannot be written fails its task and leaves no list,
// so that parallel and then the merge fail.
TEST_F(ParallelRecipe, TaskThatFailsLeavesNoListToMerge) {
  dir_.MakeDirectory("work/shard.002.part");
  const Outcome run = RunScript(recipe_.steps + recipe_.merge, dir_ / "work");
  EXPECT_NE(run.exit_status, 0);
  const Outcome merge = RunScript(recipe_.merge, dir_ / "work");
  EXPECT_EQ(merge.exit_status, 1);
  EXPECT_NE(merge.err.find("shard.002.sum"), std::string::npos) << merge.err;
}

}  // namespace
}  // namespace multisum::test
