// The bash completion that the build makes from the option table, run in
// bash as bash-completion runs it: the completion function called with
// COMP_WORDS and COMP_CWORD set, its COMPREPLY read back. What readline
// does with it in an interactive shell is shell_completion_test.cpp's.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.hpp"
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

// Every name of the option table, as "-name".
std::set<std::string> TableOptions() {
  std::set<std::string> options;
  for (std::string_view name : cli::OptionNames()) options.insert(std::string(1, '-').append(name));
  return options;
}

// What the completion offers for WORDS, the cursor at the end of the last
// one, with FIRST_PATH ahead of the system's folders in PATH and DIRECTORY
// as the working directory; BEFORE runs in that bash before the completion
// is read.
std::set<std::string> Complete(const std::vector<std::string>& words,
                               const std::string& first_path = kBinDirectory,
                               const std::string& directory = "",
                               const std::string& before = "") {
  std::vector<std::string> arguments = {
      "bash", "--norc", "--noprofile", "-c",
      before + R"(
         source "$1" || exit 1; shift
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

TEST(BashCompletion, OffersEveryOptionOfTheTableUnderEveryName) {
  const std::set<std::string> options = TableOptions();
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
      {{"sha256sum", "-j", "=", "-"}, {}},  // -j=-
      {{"sha256sum", "--jobs", "-"}, {}},
      {{"sha256sum", "--ch"}, {"--check"}},
      {{"sha256sum", "-exclude", "-"}, {}},
      {{"multisum", "sha3sum2"}, {"sha3sum224", "sha3sum256"}},
      {{"multisum", "-c", "sha3sum5"}, {"sha3sum512"}},
      {{"multisum", "sha256sum", "sha3"}, {}},  // a file name: left to bash
      {{"sha256sum", "sha3"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Complete(c.words, kBinDirectory, dir.path()), c.offered) << c.words.back();
  }
}

// A system's own tool under one of the shared names keeps the completion
// it had before the file was read, and file names where it had none.
TEST(BashCompletion, OtherProgramUnderTheSameNameKeepsItsCompletion) {
  TempDir dir;
  dir.WriteFile("md5sum", "#!/bin/sh\nexit 1\n");
  fs::permissions(dir / "md5sum", fs::perms::owner_all);
  const std::string before = "_theirs() { COMPREPLY=(--theirs \"$1\"); }\n"
                             "complete -F _theirs md5sum\n";
  EXPECT_EQ(Complete({"md5sum", "-"}, dir.path()), std::set<std::string>{});
  EXPECT_EQ(Complete({"md5sum", "-"}, dir.path(), "", before),
            (std::set<std::string>{"--theirs", "md5sum"}));
  EXPECT_EQ(Complete({"md5sum", "-"}, kBinDirectory, "", before), TableOptions());
}

}  // namespace
}  // namespace multisum::test
