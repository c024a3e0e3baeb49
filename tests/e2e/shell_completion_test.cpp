// The bash completion as a person meets it: an installation into a prefix
// outside the system's data directories, set up as the README tells such a
// user (its blocks for ~/.bashrc and ~/.bash_completion, the prefix put in),
// and a fresh interactive bash on a terminal that loads Debian's
// bash-completion as a user's ~/.bashrc does. Each completion is asked for
// with readline's own keys: M-* inserts every completion of the word before
// the cursor into the line, which the shell then prints a word a line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "digest/digest_table.hpp"
#include "support/process.hpp"
#include "support/recipe.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal.hpp"

namespace multisum::test {
namespace {

const char kBashCompletion[] = "/usr/share/bash-completion/bash_completion";
// The prefix that the README's blocks name.
const char kReadmePrefix[] = "/opt/multisum";

std::string BashCompletionMissing() {
  if (access(kBashCompletion, R_OK) == 0) return "";
  return std::string("no ") + kBashCompletion +
         "; install the Debian package bash-completion (.ci/prepare-engines does)";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// What the shell offers for a command line, and what it was typed as.
struct Offer {
  std::string line;
  std::set<std::string> words;
};

// An interactive bash on a terminal in DIRECTORY, with HOME as its home,
// that completes each line of LINES in turn, then exits.
std::vector<Offer> CompleteInShell(const std::string& home, const std::string& directory,
                                   const std::vector<std::string>& lines) {
  std::vector<Offer> offers;
  const auto run = [&](pid_t, TerminalControl& terminal) {
    // A marker that only the shell's output holds, not the typed line.
    int markers = 0;
    const auto sync = [&]() {
      const std::string marker = "MARK" + std::to_string(++markers);
      terminal.Type("echo MA''RK" + std::to_string(markers) + "\r");
      return terminal.WaitForReceived([&](const std::string& received) {
        return received.find("\n" + marker + "\r\n") != std::string::npos;
      });
    };
    // However the lines went, the shell is left: the line cleared first
    // (with keys, not an interrupt, after which the terminal drops what
    // was typed with it).
    const auto leave = [&] { terminal.Type("\001\013exit\r"); };
    // What is typed before the shell reads its first line may be lost.
    const bool prompted = terminal.WaitForReceived(
        [](const std::string& received) { return received.find("$ ") != std::string::npos; });
    if (!prompted || !sync()) return leave();
    for (const std::string& line : lines) {
      const std::size_t before = terminal.Received().size();
      // The completions inserted, then the line printed a word a line.
      terminal.Type(line + "\033*" + "\001printf '<<%s>>\\n' \r");
      if (!sync()) return leave();
      // The words printed, less those typed.
      Offer offer{line, {}};
      std::istringstream received(terminal.Received().substr(before));
      for (std::string word; std::getline(received, word);) {
        if (!word.empty() && word.back() == '\r') word.pop_back();
        if (word.starts_with("<<") && word.ends_with(">>")) {
          offer.words.insert(word.substr(2, word.size() - 4));
        }
      }
      std::istringstream typed(line);
      for (std::string word; typed >> word;) offer.words.erase(word);
      offers.push_back(offer);
    }
    leave();
  };
  const TerminalOutcome outcome = ExecuteOnTerminal(
      {.program = "/usr/bin/env",
       .arguments = {"env", "-i", "HOME=" + home, "PATH=/usr/bin:/bin", "TERM=dumb",
                     "INPUTRC=" + home + "/.inputrc", "/bin/bash", "-i"},
       .directory = directory,
       .columns = 500,
       .input_on_terminal = true,
       .alongside = run});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.received;
  EXPECT_EQ(offers.size(), lines.size()) << outcome.received;
  return offers;
}

std::set<std::string> TableOptions() {
  std::set<std::string> options;
  for (std::string_view name : cli::OptionNames()) options.insert(std::string(1, '-').append(name));
  return options;
}

class ShellCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    SKIP_OR_FAIL_WITHOUT(BashCompletionMissing());
    bashrc_ = BlockAfter(kReadme, "in `~/.bashrc`:");
    bash_completion_ = BlockAfter(kReadme, "in `~/.bash_completion`");
    ASSERT_NE(bashrc_.find("XDG_DATA_DIRS"), std::string::npos) << "no block for ~/.bashrc";
    ASSERT_NE(bash_completion_.find("completions/multisum"), std::string::npos)
        << "no block for ~/.bash_completion";
    const Outcome installed = Execute({.program = MULTISUM_CMAKE,
                                       .arguments = {"cmake", "--install", MULTISUM_BUILD_DIR,
                                                     "--prefix", prefix()},
                                       .unset = {"DESTDIR"}});
    ASSERT_EQ(installed.exit_status, 0) << installed.out << installed.err;
    dir_.WriteFile("work/list.sum", "");
    dir_.WriteFile("work/names.txt", "");
    dir_.MakeDirectory("work/sub");
    dir_.WriteFile("home/.inputrc", "set bell-style none\n");
    dir_.WriteFile("home/.bash_completion", Replaced(bash_completion_, kReadmePrefix, prefix()));
  }

  std::string prefix() const { return dir_ / "opt/multisum"; }

  // A ~/.bashrc as Debian's starts a user's, loading bash-completion, then
  // LINES.
  void WriteBashrc(const std::string& lines) const {
    dir_.WriteFile("home/.bashrc",
                   "if ! shopt -oq posix; then\n"
                   "  if [ -f /usr/share/bash-completion/bash_completion ]; then\n"
                   "    . /usr/share/bash-completion/bash_completion\n"
                   "  elif [ -f /etc/bash_completion ]; then\n"
                   "    . /etc/bash_completion\n"
                   "  fi\n"
                   "fi\n" +
                       lines + "PS1='$ '\n");
  }

  std::vector<Offer> Complete(const std::vector<std::string>& lines) const {
    return CompleteInShell(dir_ / "home", dir_ / "work", lines);
  }

  TempDir dir_;
  std::string bashrc_;
  std::string bash_completion_;
};

// With lib/multisum/bin ahead in PATH, every name runs multisum, the five
// that bash-completion binds as it starts included. Each name is the first
// that its shell completes, since completing one of multisum's own names
// loads the completion for all of them.
TEST_F(ShellCompletion, EveryNameCompletesTheOptionsOfTheTableInAFreshShell) {
  WriteBashrc(Replaced(bashrc_, kReadmePrefix, prefix()));
  std::vector<std::string> names = {"multisum"};
  for (const digest::DigestRow& row : digest::HashCommands) names.emplace_back(row.command);
  for (const std::string& name : names) {
    for (const Offer& offer : Complete({name + " -"})) {
      EXPECT_EQ(offer.words, TableOptions()) << offer.line;
    }
  }
}

TEST_F(ShellCompletion, ValuesCompleteAsTheirKindSays) {
  WriteBashrc(Replaced(bashrc_, kReadmePrefix, prefix()));
  // The inserted names do not tell a directory from a file.
  const std::set<std::string> files = {"list.sum", "names.txt", "sub"};
  const struct {
    std::string line;
    std::set<std::string> words;
  } cases[] = {
      {"sha256sum -audit ", files},
      {"md5sum -c -update ", files},
      {"sha3sum256 -z -files-from ", files},
      // The word after "=" completes; the shell then splits the line.
      {"sha512sum -files-from=", {"-files-from=list.sum", "names.txt", "sub"}},
      {"multisum -install ", {"sub"}},
      {"sha1sum -install ", {"sub"}},
      {"sha256sum -jobs ", {}},
      {"multisum sha3sum2", {"sha3sum224", "sha3sum256"}},
      {"sha384sum -r ", files},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) lines.push_back(c.line);
  const std::vector<Offer> offers = Complete(lines);
  for (std::size_t i = 0; i < offers.size(); ++i) {
    EXPECT_EQ(offers[i].words, cases[i].words) << offers[i].line;
  }
}

// Without lib/multisum/bin in PATH the names that the system's tools carry
// run those tools, which keep bash-completion's own completion; multisum's
// own names still complete its options.
TEST_F(ShellCompletion, SystemToolsKeepTheirOwnCompletion) {
  WriteBashrc(Replaced(Replaced(bashrc_, kReadmePrefix + std::string("/lib/multisum/bin:"), ""),
                       kReadmePrefix, prefix()));
  const std::vector<Offer> offers = Complete({"sha256sum -", "md5sum --", "sha3sum512 -"});
  ASSERT_EQ(offers.size(), 3u);
  for (const Offer& offer : {offers[0], offers[1]}) {
    EXPECT_TRUE(offer.words.contains("--check")) << offer.line;
    EXPECT_FALSE(offer.words.contains("-audit") || offer.words.contains("--audit")) << offer.line;
  }
  EXPECT_EQ(offers[2].words, TableOptions());
}

}  // namespace
}  // namespace multisum::test
