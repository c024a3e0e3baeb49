// "cmake --install" of this build tree: the executable, its nine names as
// hard links to it (the names that the system's own tools carry kept out of
// bin/ unless asked for), the manual page and the copyright notice, under a
// prefix and under DESTDIR.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {
namespace fs = std::filesystem;

// The SHA-3 names, which no system tool uses, and the others.
const std::vector<std::string> kOwnNames = {"sha3sum224", "sha3sum256", "sha3sum384",
                                            "sha3sum512"};
const std::vector<std::string> kSystemNames = {"md5sum", "sha1sum", "sha256sum", "sha384sum",
                                               "sha512sum"};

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

// The install script run directly, choosing where the system's names go.
Outcome InstallSystemNamesInBin(const std::string& prefix) {
  return Execute({.program = MULTISUM_CMAKE,
                  .arguments = {"cmake", "-D", "CMAKE_INSTALL_PREFIX=" + prefix, "-D",
                                "MULTISUM_INSTALL_SYSTEM_NAMES=ON", "-P",
                                std::string(MULTISUM_BUILD_DIR) + "/cmake_install.cmake"},
                  .unset = {"DESTDIR"}});
}

std::set<std::string> EntriesOf(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

std::set<std::string> NamesIn(std::initializer_list<std::vector<std::string>> lists) {
  std::set<std::string> names;
  for (const std::vector<std::string>& list : lists) names.insert(list.begin(), list.end());
  return names;
}

// Each of NAMES in DIRECTORY is the file PROGRAM.
void ExpectLinks(const struct stat& program, const std::string& directory,
                 const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const struct stat link = StatusOf(directory + "/" + name);
    EXPECT_EQ(link.st_ino, program.st_ino) << name;
    EXPECT_EQ(link.st_dev, program.st_dev) << name;
  }
}

// BIN/multisum is an executable file that the SHA-3 names in BIN and the
// others in SYSTEM_BIN share, and names in both places work.
void ExpectOneFileForAllNames(const std::string& bin, const std::string& system_bin) {
  const struct stat program = StatusOf(bin + "/multisum");
  EXPECT_TRUE(S_ISREG(program.st_mode));
  EXPECT_NE(program.st_mode & S_IXUSR, 0u);
  EXPECT_EQ(program.st_nlink, 10u);
  ExpectLinks(program, bin, kOwnNames);
  ExpectLinks(program, system_bin, kSystemNames);
  Outcome sha1 = Execute({.program = system_bin + "/sha1sum", .arguments = {"sha1sum"},
                          .input = "abc"});
  EXPECT_EQ(sha1.out, "a9993e364706816aba3e25717850c26c9cd0d89d\n");
  Outcome sha3 = Execute({.program = bin + "/sha3sum224", .arguments = {"sha3sum224"},
                          .input = "abc"});
  EXPECT_EQ(sha3.out, "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf\n");
}

// ROOT/bin holds multisum and the SHA-3 names, ROOT/lib/multisum/bin the
// others.
void ExpectInstalledBinaries(const std::string& root) {
  EXPECT_EQ(EntriesOf(root + "/bin"), NamesIn({{"multisum"}, kOwnNames}));
  EXPECT_EQ(EntriesOf(root + "/lib"), std::set<std::string>{"multisum"});
  EXPECT_EQ(EntriesOf(root + "/lib/multisum"), std::set<std::string>{"bin"});
  EXPECT_EQ(EntriesOf(root + "/lib/multisum/bin"), NamesIn({kSystemNames}));
  ExpectOneFileForAllNames(root + "/bin", root + "/lib/multisum/bin");
}

std::string Decompressed(const std::string& path) {
  Outcome gzip = Execute({.program = MULTISUM_GZIP, .arguments = {"gzip", "-dc", path}});
  EXPECT_EQ(gzip.exit_status, 0) << gzip.err;
  return gzip.out;
}

void ExpectInstalledTree(const std::string& root) {
  ExpectInstalledBinaries(root);
  EXPECT_EQ(Decompressed(root + "/share/man/man1/multisum.1.gz"),
            ReadWholeFile(std::string(MULTISUM_BUILD_DIR) + "/man/multisum.1"));
  EXPECT_EQ(ReadWholeFile(root + "/share/doc/multisum/copyright"),
            ReadWholeFile(std::string(MULTISUM_SOURCE_DIR) + "/packaging/copyright"));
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
  dir.WriteFile("prefix/lib/multisum/bin/sha256sum.tmp", "");
  fs::rename(dir / "prefix/lib/multisum/bin/sha256sum.tmp", dir / "prefix/lib/multisum/bin/sha256sum");
  dir.WriteFile("prefix/bin/sha3sum512.tmp", "");
  fs::rename(dir / "prefix/bin/sha3sum512.tmp", dir / "prefix/bin/sha3sum512");
  Outcome outcome = CmakeInstall(dir / "prefix", "");
  ASSERT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
  ExpectInstalledBinaries(dir / "prefix");
}

// Asked for, the names that the system's own tools carry go into bin/ as
// well, and lib/ stays empty.
TEST(CmakeInstall, SystemNamesInBinWhenAskedFor) {
  TempDir dir;
  Outcome outcome = InstallSystemNamesInBin(dir / "prefix");
  ASSERT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
  EXPECT_EQ(EntriesOf(dir / "prefix/bin"), NamesIn({{"multisum"}, kOwnNames, kSystemNames}));
  EXPECT_FALSE(fs::exists(dir / "prefix/lib"));
  ExpectOneFileForAllNames(dir / "prefix/bin", dir / "prefix/bin");
}

// The page is filled in with the version of the build, the one the
// program prints.
TEST(ManualPage, CarriesTheProjectVersion) {
  const std::string page = ReadWholeFile(std::string(MULTISUM_BUILD_DIR) + "/man/multisum.1");
  const std::string title = page.substr(0, page.find('\n'));
  EXPECT_EQ(title.rfind(".TH MULTISUM 1 ", 0), 0u) << title;
  EXPECT_NE(title.find(" \"multisum " MULTISUM_VERSION "\" "), std::string::npos) << title;
}

// Whether PAGE holds WORD not followed by more of a name, so that "\-t"
// is not found inside "\-tag" nor "\-ignore" inside "\-ignore\-missing".
bool MentionsWhole(const std::string& page, const std::string& word) {
  for (std::size_t at = page.find(word); at != std::string::npos; at = page.find(word, at + 1)) {
    const std::size_t after = at + word.size();
    if (after == page.size()) return true;
    const char next = page[after];
    if (!std::isalnum(static_cast<unsigned char>(next)) && next != '\\') return true;
  }
  return false;
}

// Every option of the usage text, which the option table makes, is
// described on the page, with its hyphens written as the page writes them.
TEST(ManualPage, DescribesEveryOptionOfTheUsageText) {
  const std::string page = ReadWholeFile(std::string(MULTISUM_BUILD_DIR) + "/man/multisum.1");
  for (const std::string& line : cli::UsageLines("multisum")) {
    if (!line.starts_with("  -")) continue;
    std::string name = line.substr(2, line.find_first_of(" \n", 2) - 2);
    std::string written;
    for (char c : name) written += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_TRUE(MentionsWhole(page, written)) << name;
  }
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
