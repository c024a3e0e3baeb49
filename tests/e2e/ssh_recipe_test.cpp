// The recipe for checksumming a tree in shards on other hosts over ssh
// (docs/RECIPES.md), run as it is written there with GNU parallel and two hosts. The hosts
// are two ssh host names whose connection starts "sshd -i" through
// ProxyCommand: each connection is a daemon of its own on a pipe, so no
// port is opened and no daemon outlives the test. Both hosts see the tree
// at its path, as the recipe asks; each works in a directory of its own
// that the shard is sent to and the list comes back from.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/process.hpp"
#include "support/recipe.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

const char kHint[] =
    "install the Debian packages openssh-client, openssh-server, rsync and parallel, and as root "
    "make sshd's directory /run/sshd (.ci/prepare-engines does both)";

std::string SshMissing() {
  std::string missing = MissingPrograms({"ssh", "ssh-keygen", "sshd", "rsync", "parallel"}, kHint);
  if (!missing.empty()) return missing;
  // sshd run by root takes the privilege separation user and directory
  // that its service would set up.
  struct stat directory {};
  if (geteuid() == 0 && (getpwnam("sshd") == nullptr || stat("/run/sshd", &directory) != 0 ||
                         !S_ISDIR(directory.st_mode))) {
    return std::string("no user sshd or no directory /run/sshd; ") + kHint;
  }
  return "";
}

class SshRecipe : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_WITHOUT(SshMissing());
    recipe_ = RecipeUnder("## Over ssh, with GNU parallel");
    ASSERT_NE(recipe_.steps.find("--sshlogin host1,host2"), std::string::npos)
        << "no recipe for host1 and host2 found in docs/RECIPES.md";
    ASSERT_NE(recipe_.merge.find("-merge"), std::string::npos) << "the recipe ends in no merge";
    dir_.MakeDirectory("bin");
    dir_.MakeDirectory("work");
    dir_.LinkProgram("bin/sha256sum");
    WriteAwkwardTree(dir_, "work/photos");
    MakeHosts();
  }

  // Keys for the hosts and the user, and the configurations of both sides:
  // the hosts' sshd puts multisum's sha256sum first in PATH, as the recipe
  // asks of every host.
  void MakeHosts() {
    dir_.MakeDirectory("ssh");
    for (const char* key : {"host_key", "user_key"}) {
      const Outcome made = Execute({.program = FindProgram("ssh-keygen"),
                                    .arguments = {"ssh-keygen", "-q", "-t", "ed25519", "-N", "",
                                                  "-f", dir_ / "ssh/" + key}});
      ASSERT_EQ(made.exit_status, 0) << made.err;
    }
    const std::string ssh = dir_ / "ssh";
    dir_.WriteFile("ssh/authorized_keys", ReadWholeFile(ssh + "/user_key.pub"));
    dir_.WriteFile("ssh/known_hosts", "host1,host2 " + ReadWholeFile(ssh + "/host_key.pub"));
    dir_.WriteFile("ssh/sshd_config", "HostKey " + ssh + "/host_key\n" +
                                          "AuthorizedKeysFile " + ssh + "/authorized_keys\n" +
                                          "StrictModes no\n"
                                          "UsePAM no\n"
                                          "PasswordAuthentication no\n"
                                          "KbdInteractiveAuthentication no\n"
                                          "PermitRootLogin prohibit-password\n"
                                          "SetEnv PATH=" + dir_ / "bin" + ":/usr/bin:/bin\n");
    dir_.WriteFile("ssh/config", "Host host1 host2\n"
                                 "  ProxyCommand " + FindProgram("sshd") + " -i -f " + ssh +
                                     "/sshd_config -E " + ssh + "/%n.log\n" +
                                 "  IdentityFile " + ssh + "/user_key\n" +
                                 "  IdentitiesOnly yes\n"
                                 "  UserKnownHostsFile " + ssh + "/known_hosts\n" +
                                 "  GlobalKnownHostsFile /dev/null\n"
                                 "  StrictHostKeyChecking yes\n"
                                 "  BatchMode yes\n");
  }

  // Runs SCRIPT in DIRECTORY as the recipe's user would: multisum's
  // sha256sum first in PATH, and ssh reaching host1 and host2.
  Outcome RunScript(const std::string& script, const std::string& directory) const {
    return Execute({.program = "/bin/sh",
                    .arguments = {"sh", "-ec", script},
                    .directory = directory,
                    .environment = {"PATH=" + dir_ / "bin" + ":" + PathWithDaemons(),
                                    "PARALLEL_SSH=ssh -F " + dir_ / "ssh/config"},
                    .unset = {"PATH", "PARALLEL_SSH"}});
  }

  TempDir dir_;
  Recipe recipe_;
};

TEST_F(SshRecipe, ListsFromTwoHostsMergeToTheOneRunList) {
  const Outcome run = RunScript(recipe_.steps + recipe_.merge, dir_ / "work");
  ASSERT_EQ(run.exit_status, 0) << run.err;

  const std::string photos = dir_ / "work/photos";
  const Outcome whole = Execute({.program = dir_ / "bin/sha256sum",
                                 .arguments = {"sha256sum", "-z", "-r", photos}});
  ASSERT_EQ(whole.exit_status, 0) << whole.err;
  const std::string merged = ReadWholeFile(dir_ / "work/photos.sum");
  EXPECT_TRUE(merged == whole.out) << "merged:\n" << merged << "\none run:\n" << whole.out;
  EXPECT_NE(merged.find(photos + "/new\nline"), std::string::npos);
  // Both hosts took shards; the lists came back beside their shards.
  for (const char* host : {"host1", "host2"}) {
    EXPECT_NE(ReadWholeFile(dir_ / "ssh/" + host + ".log").find("Accepted publickey"),
              std::string::npos)
        << host << " took no connection";
  }
  EXPECT_EQ(CountFiles(dir_ / "work", "shard.", ".sum") * 2, CountFiles(dir_ / "work", "shard.", ""));
}

TEST_F(SshRecipe, MergeFailsOnAShardListMissingOrWrong) {
  const Outcome run = RunScript(recipe_.steps, dir_ / "work");
  ASSERT_EQ(run.exit_status, 0) << run.err;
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

}  // namespace
}  // namespace multisum::test
