// "cmake --install" of this build tree: the executable, its command names as
// symbolic links to it (the names that the system's own tools carry kept out
// of bin/ unless asked for), the manual page with a link to it for each name
// in bin/, the bash completion with a link to it for every name, the
// changelog and the copyright notice, under a prefix and under DESTDIR.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "digest/digest_table.hpp"
#include "reference/whole_buffer.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {
namespace fs = std::filesystem;

// The command names of the algorithm table that the system's own tools carry
// too (SYSTEM true) or that are multisum's own (SYSTEM false).
std::vector<std::string> CommandNames(bool system) {
  std::vector<std::string> names;
  for (const digest::DigestRow& row : digest::HashCommands) {
    if (row.system_name == system) names.emplace_back(row.command);
  }
  return names;
}

const std::vector<std::string> kOwnNames = CommandNames(false);
const std::vector<std::string> kSystemNames = CommandNames(true);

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

// Each of NAMES in DIRECTORY is a relative symbolic link that leads to the
// file TARGET.
void ExpectLinksTo(const std::string& target, const std::string& directory,
                   const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string link = directory + "/" + name;
    EXPECT_TRUE(S_ISLNK(StatusOf(link).st_mode)) << link;
    EXPECT_TRUE(fs::read_symlink(link).is_relative()) << link;
    EXPECT_TRUE(fs::equivalent(link, target)) << link;
  }
}

// Each of NAMES in DIRECTORY, run with "abc" as its input, prints the digest
// of its own command.
void ExpectCommandsRun(const std::string& directory, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    Outcome outcome = Execute({.program = directory + "/" + name, .arguments = {name},
                               .input = "abc"});
    EXPECT_EQ(outcome.out, digest::StrHash(name, "abc") + "\n") << name;
  }
}

// BIN/multisum is an executable file that the own names in BIN and the
// system's names in SYSTEM_BIN lead to, and each name runs its own command.
void ExpectOneFileForAllNames(const std::string& bin, const std::string& system_bin) {
  const struct stat program = StatusOf(bin + "/multisum");
  EXPECT_TRUE(S_ISREG(program.st_mode));
  EXPECT_NE(program.st_mode & S_IXUSR, 0u);
  ExpectLinksTo(bin + "/multisum", bin, kOwnNames);
  ExpectLinksTo(bin + "/multisum", system_bin, kSystemNames);
  ExpectCommandsRun(bin, kOwnNames);
  ExpectCommandsRun(system_bin, kSystemNames);
}

// ROOT/bin holds multisum and its own names, ROOT/lib/multisum/bin the
// others.
void ExpectInstalledBinaries(const std::string& root) {
  EXPECT_EQ(EntriesOf(root + "/bin"), NamesIn({{"multisum"}, kOwnNames}));
  EXPECT_EQ(EntriesOf(root + "/lib"), std::set<std::string>{"multisum"});
  EXPECT_EQ(EntriesOf(root + "/lib/multisum"), (std::set<std::string>{"bin", "man"}));
  EXPECT_EQ(EntriesOf(root + "/lib/multisum/bin"), NamesIn({kSystemNames}));
  ExpectOneFileForAllNames(root + "/bin", root + "/lib/multisum/bin");
}

std::string Decompressed(const std::string& path) {
  Outcome gzip = Execute({.program = MULTISUM_GZIP, .arguments = {"gzip", "-dc", path}});
  EXPECT_EQ(gzip.exit_status, 0) << gzip.err;
  return gzip.out;
}

// The file names of the manual pages of NAMES.
std::vector<std::string> PagesOf(const std::set<std::string>& names) {
  std::vector<std::string> pages;
  for (const std::string& name : names) pages.push_back(name + ".1.gz");
  return pages;
}

// Each name in bin/ has a manual page: a link to multisum's.
void ExpectManualPages(const std::string& root, const std::set<std::string>& names) {
  const std::string man1 = root + "/share/man/man1";
  const std::vector<std::string> pages = PagesOf(names);
  EXPECT_EQ(EntriesOf(man1), NamesIn({{"multisum.1.gz"}, pages}));
  ExpectLinksTo(man1 + "/multisum.1.gz", man1, pages);
}

// Each name in lib/multisum/bin has its page, a link to multisum's, in
// lib/multisum/man, where man-db looks for the pages of that directory.
void ExpectSystemNamesManualPages(const std::string& root) {
  const std::string man1 = root + "/lib/multisum/man/man1";
  const std::vector<std::string> pages = PagesOf(NamesIn({kSystemNames}));
  EXPECT_EQ(EntriesOf(man1), NamesIn({pages}));
  ExpectLinksTo(root + "/share/man/man1/multisum.1.gz", man1, pages);
}

// bash-completion finds a command's completion by the command's name: every
// name leads to the one that the build made.
void ExpectCompletions(const std::string& root) {
  const std::string completions = root + "/share/bash-completion/completions";
  EXPECT_EQ(EntriesOf(completions), NamesIn({{"multisum"}, kOwnNames, kSystemNames}));
  EXPECT_EQ(ReadWholeFile(completions + "/multisum"),
            ReadWholeFile(std::string(MULTISUM_BUILD_DIR) + "/completion/multisum"));
  ExpectLinksTo(completions + "/multisum", completions, kOwnNames);
  ExpectLinksTo(completions + "/multisum", completions, kSystemNames);
}

void ExpectInstalledTree(const std::string& root) {
  ExpectInstalledBinaries(root);
  ExpectManualPages(root, NamesIn({kOwnNames}));
  ExpectSystemNamesManualPages(root);
  ExpectCompletions(root);
  EXPECT_EQ(Decompressed(root + "/share/man/man1/multisum.1.gz"),
            ReadWholeFile(std::string(MULTISUM_BUILD_DIR) + "/man/multisum.1"));
  EXPECT_EQ(Decompressed(root + "/share/doc/multisum/changelog.gz"),
            ReadWholeFile(std::string(MULTISUM_SOURCE_DIR) + "/debian/changelog"));
  EXPECT_EQ(ReadWholeFile(root + "/share/doc/multisum/copyright"),
            ReadWholeFile(std::string(MULTISUM_SOURCE_DIR) + "/debian/copyright"));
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

// Installing again over an earlier installation leads every name to the
// one file again, whichever of them the copy replaced.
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

// The page that "man -w NAME" finds with PATH, MANPATH unset: its path
// with every link resolved, or "" when it finds none.
std::string PageThatManFinds(const std::string& name, const std::string& path) {
  const Outcome outcome = Execute({.program = "/usr/bin/man",
                                   .arguments = {"man", "-w", name},
                                   .environment = {"PATH=" + path},
                                   .unset = {"PATH", "MANPATH"}});
  if (outcome.exit_status != 0) return "";
  std::error_code error;
  const fs::path page = fs::canonical(outcome.out.substr(0, outcome.out.find('\n')), error);
  return error ? outcome.out : page.string();
}

// As installed, with lib/multisum/bin ahead in PATH, man finds multisum's
// page for every command name, as it derives the pages' folders from PATH;
// without it, the names that the system's tools carry are theirs again.
TEST(CmakeInstall, ManFindsTheManualOfEveryNameOnPath) {
  if (access("/usr/bin/man", X_OK) != 0) GTEST_SKIP() << "no man (Debian package man-db)";
  TempDir dir;
  ASSERT_EQ(CmakeInstall(dir / "prefix", "").exit_status, 0);
  const std::string prefix = dir / "prefix";
  const std::string page = fs::canonical(prefix + "/share/man/man1/multisum.1.gz").string();
  const std::string system_path = "/usr/local/bin:/usr/bin:/bin";
  const std::string with_names = prefix + "/lib/multisum/bin:" + prefix + "/bin:" + system_path;
  for (const std::string& name : NamesIn({{"multisum"}, kOwnNames, kSystemNames})) {
    EXPECT_EQ(PageThatManFinds(name, with_names), page) << name;
  }
  for (const std::string& name : kSystemNames) {
    EXPECT_NE(PageThatManFinds(name, prefix + "/bin:" + system_path), page) << name;
  }
}

// Asked for, the names that the system's own tools carry go into bin/ as
// well, with their manual pages, and lib/ stays empty.
TEST(CmakeInstall, SystemNamesInBinWhenAskedFor) {
  TempDir dir;
  Outcome outcome = InstallSystemNamesInBin(dir / "prefix");
  ASSERT_EQ(outcome.exit_status, 0) << outcome.out << outcome.err;
  EXPECT_EQ(EntriesOf(dir / "prefix/bin"), NamesIn({{"multisum"}, kOwnNames, kSystemNames}));
  EXPECT_FALSE(fs::exists(dir / "prefix/lib"));
  ExpectOneFileForAllNames(dir / "prefix/bin", dir / "prefix/bin");
  ExpectManualPages(dir / "prefix", NamesIn({kOwnNames, kSystemNames}));
}

// The fully static executable holds parts of every library it links: its
// tree carries multisum's licence, the common texts of the licences that
// the copyright file names, each linked package's own copyright file and a
// note that names each of them with its source.
TEST(CmakeInstall, FullyStaticTreeCarriesTheLicencesOfWhatItLinks) {
  if (!MULTISUM_FULLY_STATIC) GTEST_SKIP() << "the libraries are not linked in";
  TempDir dir;
  ASSERT_EQ(CmakeInstall(dir / "prefix", "").exit_status, 0);
  const std::string doc = dir / "prefix/share/doc/multisum";
  EXPECT_EQ(ReadWholeFile(doc + "/LICENSE"),
            ReadWholeFile(std::string(MULTISUM_SOURCE_DIR) + "/LICENSE"));
  const std::string note = ReadWholeFile(doc + "/SOURCES");
  std::set<std::string> copyright_files;
  for (const std::string& name : EntriesOf(doc + "/licenses")) {
    if (!name.ends_with(".copyright")) continue;
    copyright_files.insert(name);
    EXPECT_NE(note.find("licenses/" + name), std::string::npos) << name;
  }
  for (const char* licence : {"Apache-2.0", "LGPL-2.1", "GPL-3"}) {
    EXPECT_TRUE(fs::is_regular_file(doc + "/licenses/" + licence)) << licence;
  }
  // The C library, the C++ runtime and the two digest libraries.
  EXPECT_GE(copyright_files.size(), 4u);
  EXPECT_NE(note.find(MULTISUM_VERSION), std::string::npos);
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

// The release date, YYYY-MM-DD, as the build reads it off the newest entry
// of SOURCE_DIR/debian/changelog: cmake/Changelog.cmake run as a script.
std::string ReleaseDateOf(const std::string& source_dir) {
  const TempDir dir;
  dir.WriteFile("date.cmake", "include(\"" MULTISUM_SOURCE_DIR "/cmake/Changelog.cmake\")\n"
                              "message(\"${MULTISUM_RELEASE_DATE}\")\n");
  const Outcome outcome = Execute(
      {.program = MULTISUM_CMAKE,
       .arguments = {"cmake", "-D", "PROJECT_SOURCE_DIR=" + source_dir, "-D", "PROJECT_NAME=multisum",
                     "-D", "PROJECT_VERSION=" MULTISUM_VERSION, "-P", dir / "date.cmake"}});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  return outcome.err.substr(0, outcome.err.find('\n'));  // where message() writes
}

// The page's date is the release date.
TEST(ManualPage, CarriesTheReleaseDate) {
  const std::string page = ReadWholeFile(std::string(MULTISUM_BUILD_DIR) + "/man/multisum.1");
  const std::string date = page.substr(std::string(".TH MULTISUM 1 ").size(), 10);
  EXPECT_EQ(date, ReleaseDateOf(MULTISUM_SOURCE_DIR));
}

// The release date is that of the newest entry's signature line,
// "Mon, 4 Jan 2027 12:00:00 +0000", its day written with or without a
// leading zero, whatever the older entries say.
TEST(ReleaseDate, ReadFromTheNewestSignatureLine) {
  const struct {
    const char* signed_on;
    const char* date;
  } cases[] = {
      {"Mon, 4 Jan 2027", "2027-01-04"},
      {"Thu, 30 Sep 2027", "2027-09-30"},
      {"Fri, 01 Oct 2027", "2027-10-01"},
      {"Fri, 31 Dec 2027", "2027-12-31"},
  };
  for (const auto& c : cases) {
    const TempDir source;
    source.WriteFile("debian/changelog",
                     "multisum (" MULTISUM_VERSION ") unstable; urgency=medium\n\n  * Newest.\n\n"
                     " -- multisum maintainers <maintainers@multisum.example.org>  " +
                         std::string(c.signed_on) + " 12:00:00 +0000\n\n"
                         "multisum (0.9.0) unstable; urgency=medium\n\n  * Older.\n\n"
                         " -- multisum maintainers <maintainers@multisum.example.org>  "
                         "Tue, 15 Jun 2021 12:00:00 +0000\n");
    EXPECT_EQ(ReleaseDateOf(source.path()), c.date) << c.signed_on;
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
