// The link installer run through the real executable: where the nine links
// land, how every attempt is reported, and that nothing already present is
// ever replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fault_shim.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {
namespace fs = std::filesystem;

constexpr std::array<const char*, 9> kNames = {
    "md5sum",     "sha1sum",    "sha256sum",  "sha384sum", "sha512sum",
    "sha3sum224", "sha3sum256", "sha3sum384", "sha3sum512",
};

// The digest of "abc" under each name, in the order of kNames.
constexpr std::array<const char*, 9> kAbcDigests = {
    "900150983cd24fb0d6963f7d28e17f72",
    "a9993e364706816aba3e25717850c26c9cd0d89d",
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
    "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7",
    "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
    "454d4423643ce80e2a9ac94fa54ca49f",
    "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf",
    "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532",
    "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25",
    "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e3934"
    "057340b4cf408d5a56592f8274eec53f0",
};

std::string CreatedLine(const std::string& target, const std::string& executable) {
  return "为 " + target + "\t<<===>>\t" + executable + " 创建了硬链接\n";
}

std::string RefusedLine(const std::string& target, const std::string& executable) {
  return "为 " + target + "\t<<===>>\t" + executable + " 创建链接错误\n";
}

// The nine report lines for DIRECTORY (ending in "/"), every link created
// except those named in REFUSED.
std::string Report(const std::string& directory, const std::string& executable,
                   const std::set<std::string>& refused = {}) {
  std::string report;
  for (const char* name : kNames) {
    const std::string target = directory + name;
    report += refused.count(name) != 0 ? RefusedLine(target, executable)
                                       : CreatedLine(target, executable);
  }
  return report;
}

std::string AllRefused(const std::string& directory, const std::string& executable) {
  return Report(directory, executable, {kNames.begin(), kNames.end()});
}

ino_t InodeOf(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return 0;
  return status.st_ino;
}

dev_t DeviceOf(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) throw std::runtime_error("stat " + path);
  return status.st_dev;
}

// Every path below ROOT, so that a run can be shown to have created nothing.
std::set<std::string> TreeOf(const std::string& root) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    paths.insert(entry.path().string());
  }
  return paths;
}

// Runs PROGRAM with -install TEXT from DIRECTORY, with "PWD" set to PWD
// (or removed when PWD is empty).
Outcome Install(const std::string& program, const std::string& text,
                const std::string& directory, const std::string& pwd) {
  Run run{.program = program, .arguments = {"multisum", "-install", text},
          .directory = directory, .unset = {"PWD"}};
  if (!pwd.empty()) run.environment = {"PWD=" + pwd};
  return Execute(run);
}

// The run wrote OUT, nothing on standard error, and ended with status 0.
void ExpectPrints(const Outcome& outcome, const std::string& out) {
  EXPECT_EQ(outcome.out, out);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
}

void ExpectLinksTo(const std::string& directory, const std::string& executable) {
  for (const char* name : kNames) {
    EXPECT_EQ(InodeOf(directory + name), InodeOf(executable)) << name;
  }
}

// A directory on the shared-memory file system, for runs that must cross
// file systems. Skips the test when that file system is not a separate one.
class ForeignDirectory {
 public:
  explicit ForeignDirectory(const std::string& local) {
    struct statvfs flags {};
    if (access("/dev/shm", W_OK) != 0 || statvfs("/dev/shm", &flags) != 0 ||
        DeviceOf("/dev/shm") == DeviceOf(local)) {
      return;
    }
    std::string pattern = "/dev/shm/multisum-install-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    executable_allowed_ = (flags.f_flag & ST_NOEXEC) == 0;
  }
  ~ForeignDirectory() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ForeignDirectory(const ForeignDirectory&) = delete;
  ForeignDirectory& operator=(const ForeignDirectory&) = delete;

  bool usable() const { return !path_.empty(); }
  bool runs_programs() const { return usable() && executable_allowed_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool executable_allowed_ = false;
};

TEST(Install, AbsoluteDirectoryGetsNineLinksThatSelectTheirCommands) {
  TempDir dir;
  const std::string program = dir.LinkProgram("multisum");
  dir.MakeDirectory("bin");
  Outcome outcome = Install(program, dir / "bin", "/", "");
  ExpectPrints(outcome, Report(dir / "bin/", program));
  ExpectLinksTo(dir / "bin/", program);
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    SCOPED_TRACE(kNames[i]);
    Outcome run = Execute({.program = dir / "bin/" + kNames[i],
                           .arguments = {"multisum"},
                           .input = "abc\n"});
    ExpectPrints(run, std::string(kAbcDigests[i]) + "\n");
  }
}

// Directory texts that all name <working directory>/bin; "bin/x" need not
// exist, because ".." is applied to the text, not to the file system.
TEST(Install, DirectoryTextsAreCleanedLexically) {
  const std::vector<std::string> relative = {"bin", "bin/", "bin//", "./bin/.", "bin/x/..",
                                             ".//bin/x/../"};
  for (const std::string& text : relative) {
    SCOPED_TRACE(text);
    TempDir dir;
    const std::string program = dir.LinkProgram("multisum");
    dir.MakeDirectory("bin");
    Outcome outcome = Install(program, text, dir.path(), dir.path());
    ExpectPrints(outcome, Report(dir / "bin/", program));
    ExpectLinksTo(dir / "bin/", program);
  }
  const std::vector<std::string> absolute = {"/../", "/../../", "//..//.//"};
  for (const std::string& prefix : absolute) {
    TempDir dir;
    const std::string program = dir.LinkProgram("multisum");
    dir.MakeDirectory("bin");
    const std::string text = prefix + dir.path() + "/bin/.";
    SCOPED_TRACE(text);
    Outcome outcome = Install(program, text, "/", "");
    ExpectPrints(outcome, Report(dir / "bin/", program));
    ExpectLinksTo(dir / "bin/", program);
  }
}

// The report shows the absolute path the system records for the program,
// also when it was started through a relative one.
TEST(Install, ReportShowsTheAbsoluteExecutablePath) {
  TempDir dir;
  const std::string program = dir.LinkProgram("tools/multisum");
  dir.MakeDirectory("bin");
  Outcome outcome = Install("./tools/multisum", "bin", dir.path(), dir.path());
  ExpectPrints(outcome, Report(dir / "bin/", program));
}

// An upgrade that removes or replaces the program's file while the program
// starts leaves the system's record of it marked " (deleted)". Neither a
// file planted under that marked name nor the new file under the old name is
// the running program, so nothing is linked, as when no path can be had.
TEST(Install, ExecutableRemovedOrReplacedAtStartLinksNothing) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    TempDir dir;
    const std::string program = dir.LinkProgram("bin/multisum");
    dir.WriteFile("bin/multisum (deleted)", "decoy");
    dir.WriteFile("newer", "newer program");
    dir.MakeDirectory("links");
    test::Run run{.program = program, .arguments = {"multisum", "-install", dir / "links"},
                  .environment = {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_REPLACE=" + program}};
    if (replaced) run.environment.push_back("MULTISUM_SHIM_REPLACEMENT=" + dir / "newer");
    Outcome outcome = Execute(run);
    ExpectPrints(outcome, "");
    EXPECT_EQ(TreeOf(dir / "links"), std::set<std::string>{});
    EXPECT_EQ(ReadWholeFile(dir / "bin/multisum (deleted)"), "decoy");
    // The start-up change did happen.
    if (replaced) {
      EXPECT_EQ(ReadWholeFile(program), "newer program");
    } else {
      EXPECT_NE(access(program.c_str(), F_OK), 0);
    }
  }
}

// A program file whose own name ends in " (deleted)" keeps all of it.
TEST(Install, ProgramNamedLikeTheMarkKeepsItsName) {
  TempDir dir;
  const std::string program = dir.LinkProgram("multisum (deleted)");
  dir.MakeDirectory("bin");
  Outcome outcome = Install(program, "bin", dir.path(), dir.path());
  ExpectPrints(outcome, Report(dir / "bin/", program));
  ExpectLinksTo(dir / "bin/", program);
}

TEST(Install, WorkingDirectoryNamedThroughALinkKeepsThatText) {
  TempDir dir;
  const std::string program = dir.LinkProgram("multisum");
  dir.MakeDirectory("real/bin");
  dir.MakeSymlink("real", "alias");
  Outcome outcome = Install(program, "bin", dir / "alias", dir / "alias");
  ExpectPrints(outcome, Report(dir / "alias/bin/", program));
  ExpectLinksTo(dir / "real/bin/", program);
}

// A "PWD" that is relative, missing, or names another directory is not the
// working directory; the system's answer, free of links, is taken instead.
TEST(Install, UntrustworthyPwdFallsBackToTheSystem) {
  TempDir dir;
  dir.MakeDirectory("other/bin");
  const std::vector<std::string> pwds = {"", dir / "other", "bin", dir / "missing", "/"};
  for (const std::string& pwd : pwds) {
    SCOPED_TRACE("PWD=" + pwd);
    TempDir work;
    const std::string program = work.LinkProgram("multisum");
    work.MakeDirectory("real/bin");
    work.MakeSymlink("real", "alias");
    Outcome outcome = Install(program, "bin", work / "alias", pwd);
    const std::string system_directory = fs::canonical(work / "real").string();
    ExpectPrints(outcome, Report(system_directory + "/bin/", program));
    ExpectLinksTo(work / "real/bin/", program);
  }
  EXPECT_EQ(TreeOf(dir / "other"), std::set<std::string>{dir / "other/bin"});
}

TEST(Install, PathThatIsNoDirectoryEndsQuietly) {
  const std::vector<std::string> texts = {"missing", "file", "file/", "to-file", "dangling",
                                          "to-file/."};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    TempDir dir;
    const std::string program = dir.LinkProgram("multisum");
    dir.WriteFile("file", "data");
    dir.MakeSymlink("file", "to-file");
    dir.MakeSymlink("missing", "dangling");
    const std::set<std::string> before = TreeOf(dir.path());
    Outcome outcome = Install(program, text, dir.path(), dir.path());
    ExpectPrints(outcome, "");
    EXPECT_EQ(TreeOf(dir.path()), before);
  }
}

TEST(Install, LinkToADirectoryIsAcceptedUnderItsOwnName) {
  TempDir dir;
  const std::string program = dir.LinkProgram("multisum");
  dir.MakeDirectory("real");
  dir.MakeSymlink("real", "shortcut");
  Outcome outcome = Install(program, "./shortcut//", dir.path(), dir.path());
  ExpectPrints(outcome, Report(dir / "shortcut/", program));
  ExpectLinksTo(dir / "real/", program);
}

TEST(Install, SecondRunIsRefusedAndLeavesTheLinks) {
  TempDir dir;
  const std::string program = dir.LinkProgram("multisum");
  dir.MakeDirectory("bin");
  ASSERT_EQ(Install(program, "bin", dir.path(), dir.path()).out, Report(dir / "bin/", program));
  Outcome again = Install(program, "bin", dir.path(), dir.path());
  ExpectPrints(again, AllRefused(dir / "bin/", program));
  ExpectLinksTo(dir / "bin/", program);
}

// An entry already present under a command name keeps its kind and content;
// only that name is refused.
TEST(Install, ExistingEntriesAreNeverReplaced) {
  struct Case {
    const char* name;
    const char* kind;
  };
  const std::vector<Case> cases = {
      {"sha256sum", "file"}, {"md5sum", "directory"}, {"sha3sum512", "dangling link"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TempDir dir;
    const std::string program = dir.LinkProgram("multisum");
    const std::string occupied = dir / "bin/" + c.name;
    const std::string kind = c.kind;
    if (kind == "file") dir.WriteFile("bin/" + std::string(c.name), std::string("keep\0me\n", 8));
    if (kind == "directory") dir.MakeDirectory("bin/" + std::string(c.name) + "/inside");
    if (kind == "dangling link") dir.MakeSymlink("nowhere", "bin/" + std::string(c.name));
    const ino_t inode = InodeOf(occupied);
    const std::string content = kind == "file" ? ReadWholeFile(occupied) : "";

    Outcome outcome = Install(program, "bin", dir.path(), dir.path());
    ExpectPrints(outcome, Report(dir / "bin/", program, {c.name}));
    EXPECT_EQ(InodeOf(occupied), inode);
    if (kind == "file") {
      EXPECT_EQ(ReadWholeFile(occupied), content);
    } else if (kind == "directory") {
      EXPECT_TRUE(fs::is_directory(occupied + "/inside"));
    } else {
      EXPECT_EQ(fs::read_symlink(occupied), "nowhere");
    }
    for (const char* name : kNames) {
      if (std::string(name) != c.name) {
        EXPECT_EQ(InodeOf(dir / "bin/" + name), InodeOf(program)) << name;
      }
    }
  }
}

// Started as md5sum from the directory it installs into: that name is the
// executable itself and is refused; the other eight are made beside it.
TEST(Install, ExecutableAlreadyInTheDirectory) {
  TempDir dir;
  const std::string program = dir.LinkProgram("bin/md5sum");
  Outcome outcome = Install(program, ".", dir / "bin", dir / "bin");
  ExpectPrints(outcome, Report(dir / "bin/", program, {"md5sum"}));
  ExpectLinksTo(dir / "bin/", program);
}

TEST(Install, DirectoryOnAnotherFileSystemRefusesEveryLink) {
  TempDir dir;
  ForeignDirectory foreign(dir.path());
  if (!foreign.usable()) GTEST_SKIP() << "no second writable file system";
  const std::string program = dir.LinkProgram("multisum");
  Outcome outcome = Install(program, foreign.path(), "/", "");
  ExpectPrints(outcome, AllRefused(foreign.path() + "/", program));
  EXPECT_TRUE(TreeOf(foreign.path()).empty());
}

// The root must give /md5sum and not //md5sum. The program runs from another
// file system than the root's, so each of those links is refused and the
// root is never written, even with the rights to do so.
TEST(Install, RootGetsNoDoubledSlash) {
  ForeignDirectory foreign("/");
  if (!foreign.runs_programs()) GTEST_SKIP() << "no executable file system apart from /";
  const std::string program = foreign.path() + "/multisum";
  fs::copy_file(ProgramPath(), program);
  fs::permissions(program, fs::perms::owner_all);
  ASSERT_NE(DeviceOf(program), DeviceOf("/"));
  for (const std::string text : {"/", "//", "/..", "/../.", "/tmp/.."}) {
    SCOPED_TRACE(text);
    Outcome outcome = Install(program, text, "/", "");
    ExpectPrints(outcome, AllRefused("/", program));
  }
}

}  // namespace
}  // namespace multisum::test
