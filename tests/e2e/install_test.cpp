// The link installer run through the real executable: where its links, one
// for each command of the algorithm table, land, how every attempt is reported, and that nothing already present is
// ever replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "digest/digest_table.hpp"
#include "reference/whole_buffer.hpp"
#include "support/fault_shim.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {
namespace fs = std::filesystem;

// The command names, one per row of the algorithm table, in table order: the
// names the installer links and the order in which it reports them.
std::vector<std::string> CommandNames() {
  std::vector<std::string> names;
  for (const digest::DigestRow& row : digest::HashCommands) names.emplace_back(row.command);
  return names;
}

std::string CreatedLine(const std::string& target, const std::string& executable) {
  return "为 " + target + "\t<<===>>\t" + executable + " 创建了硬链接\n";
}

std::string RefusedLine(const std::string& target, const std::string& executable) {
  return "为 " + target + "\t<<===>>\t" + executable + " 创建链接错误\n";
}

// The report lines for DIRECTORY (ending in "/"), one per command in table
// order, every link created except those named in REFUSED.
std::string Report(const std::string& directory, const std::string& executable,
                   const std::set<std::string>& refused = {}) {
  std::string report;
  for (const std::string& name : CommandNames()) {
    const std::string target = directory + name;
    report += refused.count(name) != 0 ? RefusedLine(target, executable)
                                       : CreatedLine(target, executable);
  }
  return report;
}

std::string AllRefused(const std::string& directory, const std::string& executable) {
  const std::vector<std::string> names = CommandNames();
  return Report(directory, executable, {names.begin(), names.end()});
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
  for (const std::string& name : CommandNames()) {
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

// One link per row of the table and nothing else; each, started, digests
// with its own row (the published digests of the rows that have them are
// checked against the same reference in the digest table's tests).
TEST(Install, AbsoluteDirectoryGetsALinkPerCommandThatSelectsIt) {
  TempDir dir;
  const std::string program = dir.LinkProgram("multisum");
  dir.MakeDirectory("bin");
  Outcome outcome = Install(program, dir / "bin", "/", "");
  ExpectPrints(outcome, Report(dir / "bin/", program));
  ExpectLinksTo(dir / "bin/", program);
  std::set<std::string> links;
  for (const digest::DigestRow& row : digest::HashCommands) {
    const std::string link = dir / "bin/" + std::string(row.command);
    SCOPED_TRACE(link);
    links.insert(link);
    Outcome run = Execute({.program = link, .arguments = {"multisum"}, .input = "abc\n"});
    ExpectPrints(run, digest::DigestTextOf(row, "abc") + "\n");
  }
  EXPECT_EQ(TreeOf(dir / "bin"), links);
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
    for (const std::string& name : CommandNames()) {
      if (name != c.name) {
        EXPECT_EQ(InodeOf(dir / "bin/" + name), InodeOf(program)) << name;
      }
    }
  }
}

// Started as md5sum from the directory it installs into: that name is the
// executable itself and is refused; the others are made beside it.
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
