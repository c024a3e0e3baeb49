// The recipe for a batch scheduler (docs/RECIPES.md), run as it is written
// there on a Slurm cluster of one node that each test starts and stops
// (tests/support/one_node_slurm.sh): a job that makes the names and the
// shards, an array of tasks that take their shards by their index, and a
// merge job that depends on the whole array. Its merged list must be the
// list of one run, byte for byte; a task that fails, or a shard list lost
// or wrong, must fail the merge job and the command that waits for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/recipe.hpp"
#include "support/service.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

const std::string kScript = std::string(MULTISUM_SOURCE_DIR) + "/tests/support/one_node_slurm.sh";

std::string SlurmMissing() {
  if (geteuid() != 0) return "the one-node Slurm cluster needs root, for namespaces of its own";
  return MissingPrograms({"munged", "slurmctld", "slurmd", "sbatch", "sinfo", "unshare", "nsenter",
                          "ip", "mount"},
                         "install the Debian packages munge, slurmctld, slurmd, slurm-client and "
                         "iproute2 (.ci/prepare-engines does)");
}

// The cluster, in namespaces of its own, stopped when this ends.
class OneNodeSlurm {
 public:
  explicit OneNodeSlurm(const TempDir& dir)
      : directory_(dir / "cluster"),
        service_(Start(dir)) {}

  bool Ready() { return service_.ReadUntil("ready"); }

  // What the cluster's script and daemons said.
  std::string Logs() const {
    std::string logs;
    for (const char* log : {"cluster.log", "munge/log", "slurmctld.log", "slurmd.log"}) {
      logs += std::string("--- ") + log + "\n" + ReadWholeFile(directory_ + "/" + log);
    }
    return logs;
  }

  // Runs SCRIPT in DIRECTORY as a user of the cluster, with multisum's
  // sha256sum first in PATH (the jobs take that environment).
  Outcome Run(const std::string& script, const std::string& directory,
              const std::string& bin) const {
    return Execute({.program = FindProgram("nsenter"),
                    .arguments = {"nsenter", "--target", std::to_string(service_.pid()), "--net",
                                  "--", "/bin/sh", "-ec", script},
                    .directory = directory,
                    .environment = {"PATH=" + bin + ":" + PathWithDaemons(),
                                    "SLURM_CONF=" + directory_ + "/slurm.conf"},
                    .unset = {"PATH", "SLURM_CONF"}});
  }

 private:
  // unshare stays in the cluster's network namespace itself, so that
  // nsenter reaches the cluster through it.
  static std::vector<std::string> Arguments(const std::string& directory) {
    return {FindProgram("unshare"), "--pid", "--net", "--mount-proc", "--uts", "--fork",
            "--kill-child", "/bin/sh", kScript, directory};
  }
  Service Start(const TempDir& dir) {
    dir.MakeDirectory("cluster");
    return Service(Arguments(directory_), directory_ + "/cluster.log");
  }

  std::string directory_;
  Service service_;
};

class BatchRecipe : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_WITHOUT(SlurmMissing());
    recipe_ = RecipeUnder("## As a Slurm job array");
    ASSERT_NE(recipe_.steps.find("--array="), std::string::npos) << "no job array in docs/RECIPES.md";
    ASSERT_NE(recipe_.merge.find("--dependency=afterany:$tasks"), std::string::npos)
        << "the recipe ends in no merge job after the array";
    dir_.MakeDirectory("bin");
    dir_.LinkProgram("bin/sha256sum");
    WriteAwkwardTree(dir_, "work/photos");
    cluster_ = std::make_unique<OneNodeSlurm>(dir_);
    ASSERT_TRUE(cluster_->Ready()) << cluster_->Logs();
  }

  Outcome Run(const std::string& script, const std::string& directory) const {
    return cluster_->Run(script, directory, dir_ / "bin");
  }

  // What the job that the last "Submitted batch job N" of OUT names wrote.
  static std::string JobOutput(const std::string& out, const std::string& directory) {
    const std::string said = "Submitted batch job ";
    const std::size_t at = out.rfind(said);
    if (at == std::string::npos) return "";
    const std::string job = out.substr(at + said.size(), out.find('\n', at) - at - said.size());
    return ReadWholeFile(directory + "/slurm-" + job + ".out");
  }

  TempDir dir_;
  Recipe recipe_;
  std::unique_ptr<OneNodeSlurm> cluster_;
};

TEST_F(BatchRecipe, JobArrayMergesToTheOneRunList) {
  const std::string work = dir_ / "work";
  const Outcome run = Run(recipe_.steps + recipe_.merge, work);
  ASSERT_EQ(run.exit_status, 0) << run.out << run.err << JobOutput(run.out, work);

  const Outcome whole = Execute({.program = dir_ / "bin/sha256sum",
                                 .arguments = {"sha256sum", "-z", "-r", "photos"},
                                 .directory = work});
  ASSERT_EQ(whole.exit_status, 0) << whole.err;
  const std::string merged = ReadWholeFile(work + "/photos.sum");
  EXPECT_TRUE(merged == whole.out) << "merged:\n" << merged << "\none run:\n" << whole.out;
  EXPECT_NE(merged.find("photos/new\nline"), std::string::npos);
  // Every task of the array wrote the list of its shard.
  EXPECT_EQ(CountFiles(work, "shard.", ".sum") * 2, CountFiles(work, "shard.", ""));

  // The merge job as written, after a job that stands for an array that
  // ended, over the same lists with one lost or wrong.
  for (const ListDamage& damage : ListDamages()) {
    SCOPED_TRACE(damage.what);
    TempDir place;
    CopyShards(work, place.path());
    damage.apply(place.path());
    const Outcome merge =
        Run("tasks=$(sbatch --parsable --wrap true)\n" + recipe_.merge, place.path());
    EXPECT_EQ(merge.exit_status, 1) << merge.err;
    EXPECT_NE(JobOutput(merge.out, place.path()).find(damage.list), std::string::npos)
        << JobOutput(merge.out, place.path());
  }
}

// A task whose list cannot be written fails and leaves no list; the merge
// job still runs after the array, and fails on the missing list.
TEST_F(BatchRecipe, TaskThatFailsFailsTheMerge) {
  const std::string work = dir_ / "work";
  dir_.MakeDirectory("work/shard.002.part");
  const Outcome run = Run(recipe_.steps + recipe_.merge, work);
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_NE(JobOutput(run.out, work).find("shard.002.sum"), std::string::npos)
      << JobOutput(run.out, work);
  EXPECT_EQ(CountFiles(work, "shard.002", ".sum"), 0u);
  EXPECT_EQ(CountFiles(work, "shard.003", ".sum"), 1u);
}

}  // namespace
}  // namespace multisum::test
