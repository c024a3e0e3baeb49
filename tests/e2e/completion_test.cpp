// The bash completion that the build makes from the usage text, run in bash
// as bash-completion runs it: the completion function called with
// COMP_WORDS and COMP_CWORD set, its COMPREPLY read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "digest/digest_table.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {
namespace fs = std::filesystem;

const std::string kCompletion = std::string(MULTISUM_BUILD_DIR) + "/completion/multisum";
const std::string kBinDirectory = fs::path(ProgramPath()).parent_path().string();

std::set<std::string> LinesOf(const std::string& text) {
  std::set<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

// Every option that "multisum -help" lists, as "-name", and -help itself.
std::set<std::string> UsageOptions() {
  const Outcome usage = Execute({.program = ProgramPath(), .arguments = {"multisum", "-help"}});
  std::set<std::string> options{"-help"};
  for (const std::string& line : LinesOf(usage.out + usage.err)) {
    if (line.starts_with("  -")) options.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  EXPECT_GT(options.size(), 10u);
  return options;
}

// What the completion offers for WORDS, the cursor at the end of the last
// one, with FIRST_PATH ahead of the system's folders in PATH and DIRECTORY
// as the working directory.
std::set<std::string> Complete(const std::vector<std::string>& words,
                               const std::string& first_path = kBinDirectory,
                               const std::string& directory = "") {
  std::vector<std::string> arguments = {
      "bash", "--norc", "--noprofile", "-c",
      R"(source "$1" || exit 1; shift
         COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
         _multisum "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
         printf '%s\n' "${COMPREPLY[@]}")",
      "bash", kCompletion};
  arguments.insert(arguments.end(), words.begin(), words.end());
  const Outcome outcome = Execute({.program = "/bin/bash",
                                   .arguments = arguments,
                                   .directory = directory,
                                   .environment = {"PATH=" + first_path + ":/usr/bin:/bin"}});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  return LinesOf(outcome.out);
}

std::vector<std::string> AllNames() {
  std::vector<std::string> names = {"multisum"};
  for (const digest::DigestRow& row : digest::HashCommands) names.emplace_back(row.command);
  return names;
}

TEST(BashCompletion, OffersEveryOptionOfTheUsageTextUnderEveryName) {
  const std::set<std::string> options = UsageOptions();
  for (const std::string& name : AllNames()) {
    EXPECT_EQ(Complete({name, "-"}), options) << name;
  }
}

TEST(BashCompletion, CompletesWhatTheWordsSoFarAllow) {
  TempDir dir;
  dir.WriteFile("sha3notes.txt", "");
  struct Case {
    std::vector<std::string> words;
    std::set<std::string> offered;
  } cases[] = {
      {{"sha256sum", "-ch"}, {"-check"}},
      {{"md5sum", "-c", "-st"}, {"-state", "-status", "-strict"}},
      {{"sha256sum", "-j", "-"}, {}},  // a value, not an option
      {{"multisum", "sha3sum2"}, {"sha3sum224", "sha3sum256"}},
      {{"multisum", "-c", "sha3sum5"}, {"sha3sum512"}},
      {{"multisum", "sha256sum", "sha3"}, {}},  // a file name: left to bash
      {{"sha256sum", "sha3"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Complete(c.words, kBinDirectory, dir.path()), c.offered) << c.words.back();
  }
}

// A system's own tool under one of the shared names keeps completing file
// names only.
TEST(BashCompletion, OtherProgramUnderTheSameNameGetsNoOptions) {
  TempDir dir;
  dir.WriteFile("md5sum", "#!/bin/sh\nexit 1\n");
  fs::permissions(dir / "md5sum", fs::perms::owner_all);
  EXPECT_EQ(Complete({"md5sum", "-"}, dir.path()), std::set<std::string>{});
  EXPECT_EQ(Complete({"md5sum", "-"}), UsageOptions());
}

}  // namespace
}  // namespace multisum::test
