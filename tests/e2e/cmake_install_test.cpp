// "cmake --install" of this build tree: the executable, its nine names as
// hard links to it, and the manual page, under a prefix and under DESTDIR.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {
namespace fs = std::filesystem;

const std::vector<std::string> kNames = {
    "md5sum",     "sha1sum",    "sha256sum",  "sha384sum", "sha512sum",
    "sha3sum224", "sha3sum256", "sha3sum384", "sha3sum512",
};

struct stat StatusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

Outcome CmakeInstall(const std::string& prefix, const std::string& destdir) {
  Run run{.program = MULTISUM_CMAKE,
          .arguments = {"cmake", "--install", MULTISUM_BUILD_DIR, "--prefix", prefix},
          .unset = {"DESTDIR"}};
  if (!destdir.empty()) run.environment = {"DESTDIR=" + destdir};
  return Execute(run);
}

std::set<std::string> EntriesOf(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// BIN holds exactly multisum and the nine names, all one regular file.
void ExpectInstalledBinaries(const std::string& bin) {
  std::set<std::string> expected(kNames.begin(), kNames.end());
  expected.insert("multisum");
  EXPECT_EQ(EntriesOf(bin), expected);
  const struct stat program = StatusOf(bin + "/multisum");
  EXPECT_TRUE(S_ISREG(program.st_mode));
  EXPECT_NE(program.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(program.st_nlink, 10u);
  for (const std::string& name : kNames) {
    const struct stat link = StatusOf(bin + "/" + name);
    EXPECT_EQ(link.st_ino, program.st_ino) << name;
    EXPECT_EQ(link.st_dev, program.st_dev) << name;
  }
}

void ExpectInstalledTree(const std::string& root) {
  ExpectInstalledBinaries(root + "/bin");
  EXPECT_EQ(ReadWholeFile(root + "/share/man/man1/multisum.1"),
            ReadWholeFile(std::string(MULTISUM_BUILD_DIR) + "/man/multisum.1"));
  Outcome sha1 = Execute({.program = root + "/bin/sha1sum", .arguments = {"sha1sum"},
                          .input = "abc"});
  EXPECT_EQ(sha1.out, "a9993e364706816aba3e25717850c26c9cd0d89d\n");
}

TEST(CmakeInstall, PrefixGetsTheExecutableItsNamesAndTheManualPage) {
  TempDir dir;
  Outcome outcome = CmakeInstall(dir / "prefix", "");
  ASSERT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
  ExpectInstalledTree(dir / "prefix");
}

TEST(CmakeInstall, DestdirStagesUnderItself) {
  TempDir dir;
  Outcome outcome = CmakeInstall("/usr/local", dir / "stage");
  ASSERT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
  ExpectInstalledTree(dir / "stage/usr/local");
}

// Installing again over an earlier installation leaves all ten names one
// file again, whichever of them the copy replaced.
TEST(CmakeInstall, ReinstallingKeepsTheNamesTogether) {
  TempDir dir;
  ASSERT_EQ(CmakeInstall(dir / "prefix", "").exit_status, 0);
  fs::remove(dir / "prefix/bin/multisum");
  dir.WriteFile("prefix/bin/sha256sum.tmp", "");
  fs::rename(dir / "prefix/bin/sha256sum.tmp", dir / "prefix/bin/sha256sum");
  Outcome outcome = CmakeInstall(dir / "prefix", "");
  ASSERT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
  ExpectInstalledBinaries(dir / "prefix/bin");
}

// The page is filled in with the version of the build, the one the
// program prints.
TEST(ManualPage, CarriesTheProjectVersion) {
  const std::string page = ReadWholeFile(std::string(MULTISUM_BUILD_DIR) + "/man/multisum.1");
  const std::string title = page.substr(0, page.find('\n'));
  EXPECT_EQ(title.rfind(".TH MULTISUM 1 ", 0), 0u) << title;
  EXPECT_NE(title.find(" \"multisum " MULTISUM_VERSION "\" "), std::string::npos) << title;
}

// The page must format cleanly on a terminal and on devices without CJK
// glyphs, where the report texts fall back to their code points.
TEST(ManualPage, FormatsWithoutWarnings) {
  const std::string groff = "/usr/bin/groff";
  if (access(groff.c_str(), X_OK) != 0) GTEST_SKIP() << "no groff";
  const std::string page = std::string(MULTISUM_BUILD_DIR) + "/man/multisum.1";
  for (const std::string device : {"utf8", "ascii", "ps"}) {
    // A minimal groff installation lacks the typesetter devices.
    if (Execute({.program = groff, .arguments = {"groff", "-z", "-T" + device, "/dev/null"}})
            .exit_status != 0) {
      continue;
    }
    Outcome outcome = Execute(
        {.program = groff, .arguments = {"groff", "-man", "-ww", "-z", "-T" + device, page}});
    EXPECT_EQ(outcome.err, "") << device;
    EXPECT_EQ(outcome.exit_status, 0) << device;
  }
}

}  // namespace
}  // namespace multisum::test
