// The README and the manual page against the tables and the build they
// describe: the README's command table, its list of algorithms and of the
// names the system's tools carry, and its counts, against the algorithm
// table; the manual's OPTIONS section against the option table row by row,
// in its order, with each row's names and the word for its value; the
// build presets that the README names against those that exist, and the
// manual page it names against the one the build makes; the README's checks
// against an object store's CRCs, run; the links of the documents; and no
// example that installs over the system's tools. (The manual's command
// table and names are made from the algorithm table by the build.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/option_table.hpp"
#include "cli/options.hpp"
#include "digest/digest_table.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

const std::string kSourceDir = MULTISUM_SOURCE_DIR;

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The lines after the one that is HEADING, up to the next that starts with
// END (a heading of the same level or higher); none when HEADING is not
// there.
std::vector<std::string> Section(const std::vector<std::string>& lines, std::string_view heading,
                                 std::string_view end) {
  auto start = std::find(lines.begin(), lines.end(), heading);
  if (start == lines.end()) return {};
  auto stop = std::find_if(start + 1, lines.end(),
                           [&](const std::string& line) { return line.starts_with(end); });
  return {start + 1, stop};
}

// Every match of the first group of PATTERN in TEXT, in order.
std::vector<std::string> Captures(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  return found;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append(" ");
  return text;
}

// The table's rows as the README writes them: the first with "hex digits",
// the others with the count alone.
std::vector<std::string> ExpectedReadmeRows() {
  std::vector<std::string> rows;
  for (const digest::DigestRow& row : digest::HashCommands) {
    const std::string digits = std::to_string(row.length * 2);
    std::string line = "| `";
    line.append(row.command).append("` | ").append(row.name).append(" | ").append(digits);
    if (rows.empty()) line.append(" hex digits");
    rows.push_back(line.append(" |"));
  }
  return rows;
}

// The rows of the first Markdown table in SECTION, less its heading and
// rule.
std::vector<std::string> TableRows(const std::vector<std::string>& section) {
  std::vector<std::string> rows;
  for (const std::string& line : section) {
    if (line.starts_with("|")) {
      rows.push_back(line);
    } else if (!rows.empty()) {
      break;
    }
  }
  if (rows.size() >= 2) rows.erase(rows.begin(), rows.begin() + 2);
  return rows;
}

const std::vector<std::string>& Readme() {
  static const std::vector<std::string> lines = LinesOf(ReadWholeFile(kSourceDir + "/README.md"));
  return lines;
}

// The section of the README that names the commands, found by its heading,
// "### One executable, N names".
std::vector<std::string> CommandSection() {
  for (const std::string& line : Readme()) {
    if (line.starts_with("### One executable, ")) return Section(Readme(), line, "#");
  }
  return {};
}

TEST(Documents, ReadmeCommandTableIsTheAlgorithmTable) {
  EXPECT_EQ(TableRows(CommandSection()), ExpectedReadmeRows());
}

TEST(Documents, ReadmeListsTheAlgorithmsAndTheSystemsNames) {
  std::vector<std::string> names;
  std::vector<std::string> system_names;
  for (const digest::DigestRow& row : digest::HashCommands) {
    names.emplace_back(row.name);
    if (row.system_name) system_names.emplace_back(row.command);
  }
  const std::string readme = Joined(Readme());
  // "... with nine digest algorithms: MD5, SHA-1, ... and SHA3-512."
  std::smatch listed;
  ASSERT_TRUE(std::regex_search(readme, listed, std::regex(R"(digest +algorithms: ([^.]+)\.)")));
  std::string expected;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) expected.append(i + 1 == names.size() ? " and " : ", ");
    expected.append(names[i]);
  }
  EXPECT_EQ(std::regex_replace(listed[1].str(), std::regex(" +"), " "), expected);
  // "... the five names that the system's own tools carry too (`md5sum`, ...)"
  std::smatch carried;
  ASSERT_TRUE(std::regex_search(readme, carried,
                                std::regex(R"(system's +own +tools +carry +too +\(([^)]*)\))")));
  EXPECT_EQ(Captures(carried[1].str(), std::regex("`([^`]+)`")), system_names);
}

// COUNT as the README spells it.
std::string CountWord(std::size_t count) {
  static const char* const kWords[] = {
      "no",     "one",     "two",      "three",    "four",     "five",     "six",
      "seven",  "eight",   "nine",     "ten",      "eleven",   "twelve",   "thirteen",
      "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty"};
  return count < std::size(kWords) ? kWords[count] : std::to_string(count);
}

// Each place where the README counts the commands, or those of them that
// the system's tools carry or not, says the table's count.
TEST(Documents, ReadmeCountsAsTheAlgorithmTable) {
  std::size_t system_names = 0;
  for (const digest::DigestRow& row : digest::HashCommands) system_names += row.system_name;
  const std::size_t all = digest::HashCommands.size();
  const struct {
    const char* pattern;
    std::size_t count;
  } kCounts[] = {
      {R"(standard input with (\w+) digest)", all},
      {R"(### One executable, (\w+) names)", all},
      {R"(not one of the (\w+) ends)", all},
      {R"(`multisum` with its (\w+) own names)", all - system_names},
      {R"(the (\w+) names that +the system's own tools carry too)", system_names},
      {R"(to put the (\w+) +names in `bin/`)", system_names},
  };
  const std::string readme = Joined(Readme());
  for (const auto& expected : kCounts) {
    EXPECT_EQ(Captures(readme, std::regex(expected.pattern)),
              std::vector<std::string>{CountWord(expected.count)})
        << expected.pattern;
  }
}

// A paragraph tag of the manual's OPTIONS section as it reads: the words
// of its macro (".BI \-jobs " n"), joined as the macro joins them (with
// spaces for .B and .I, without for the macros that alternate fonts), with
// font changes and escapes taken out: "-j n, -jobs n, -jobs=n".
std::string TagText(const std::string& line) {
  const std::size_t space = std::min(line.find(' '), line.size());
  const std::string macro = line.substr(0, space);
  std::vector<std::string> arguments;
  for (std::size_t i = space; i < line.size();) {
    if (line[i] == ' ') {
      ++i;
    } else if (line[i] == '"') {
      const std::size_t close = std::min(line.find('"', i + 1), line.size());
      arguments.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      const std::size_t end = std::min(line.find(' ', i), line.size());
      arguments.push_back(line.substr(i, end - i));
      i = end;
    }
  }
  std::string text;
  for (const std::string& argument : arguments) {
    if (!text.empty() && (macro == ".B" || macro == ".I")) text.push_back(' ');
    text.append(argument);
  }
  text = std::regex_replace(text, std::regex(R"(\\f[RBIP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return std::regex_replace(text, std::regex(R"(\\[&~])"), "");
}

// Each tag of the manual's OPTIONS section, the line after ".TP", as the
// option table would write it: its option names, then the word for its
// value in capitals, if it takes one ("-j -jobs N"); a form of no option
// as it stands.
std::vector<std::string> ManualOptionTags() {
  const std::vector<std::string> section =
      Section(LinesOf(ReadWholeFile(kSourceDir + "/man/multisum.1")), ".SH OPTIONS", ".SH");
  const std::regex form(R"(-([a-z][a-z0-9-]*)(?:\[=bool\]|[ =](\S+))?)");
  std::vector<std::string> tags;
  for (std::size_t i = 0; i + 1 < section.size(); ++i) {
    if (section[i] != ".TP") continue;
    std::vector<std::string> names;
    std::set<std::string> words;
    const std::string text = TagText(section[i + 1]);
    for (std::size_t start = 0; start <= text.size();) {
      const std::size_t comma = std::min(text.find(", ", start), text.size());
      const std::string option = text.substr(start, comma - start);
      start = comma + 2;
      std::smatch parts;
      if (!std::regex_match(option, parts, form)) {
        names.push_back(std::string("(").append(option).append(")"));
        continue;
      }
      const std::string name = std::string("-").append(parts[1].str());
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      if (parts[2].matched) words.insert(parts[2].str());
    }
    std::string tag = Joined(names);
    for (std::string word : words) {
      std::transform(word.begin(), word.end(), word.begin(), ::toupper);
      tag.append(word).append(" ");
    }
    tags.push_back(tag.substr(0, tag.size() - 1));
  }
  return tags;
}

// The same for each row of the option table, in its order. The word for a
// value is the usage text's, where that is a word in capitals standing
// for what the value is; the parser's generic word ("string") is named by
// the kind of the value instead ("-install DIRECTORY").
std::vector<std::string> TableOptionTags() {
  std::vector<std::string> tags;
  for (const cli::OptionRow& row : cli::OptionTable()) {
    std::string tag;
    for (std::string_view name : row.names) {
      if (!name.empty()) tag.append("-").append(name).append(" ");
    }
    if (row.store != nullptr) {
      std::string word(row.value_word);
      if (std::any_of(word.begin(), word.end(), ::islower)) {
        word = std::string(cli::ValueKindName(row.value_kind));
        std::transform(word.begin(), word.end(), word.begin(), ::toupper);
      }
      tag.append(word).append(" ");
    }
    tags.push_back(tag.substr(0, tag.size() - 1));
  }
  return tags;
}

// The manual gives an entry to each row of the table, in the table's order,
// with the row's names and the word for its value.
TEST(Documents, ManualOptionsFollowTheOptionTable) {
  EXPECT_EQ(ManualOptionTags(), TableOptionTags());
}

// The directory that each "-install DIR" of TEXT names.
std::vector<std::string> InstallTargets(const std::string& text) {
  return Captures(text, std::regex(R"(-install[ =]+([^ ;|&)`'"\n]+))"));
}

// No example installs the command names where the system's own tools live:
// one that did would shadow them for every user.
TEST(Documents, NoExampleShadowsTheSystemsTools) {
  const std::string manual = std::regex_replace(
      ReadWholeFile(kSourceDir + "/man/multisum.1"), std::regex(R"(\\-)"), "-");
  std::vector<std::string> targets = InstallTargets(Joined(Readme()));
  for (const std::string& target : InstallTargets(manual)) targets.push_back(target);
  EXPECT_FALSE(targets.empty());
  for (const std::string& target : targets) {
    const std::string directory = std::regex_replace(target, std::regex("/+$"), "");
    for (const char* system : {"/bin", "/sbin", "/usr/bin", "/usr/sbin", "/usr/local/bin",
                               "/usr/local/sbin"}) {
      EXPECT_NE(directory, system) << "an example runs -install " << target;
    }
  }
}

// The README's checks against an object store's CRCs hold as written for
// its FILE holding 123456789: each "COMMAND -expect VALUE FILE" says OK,
// each "TAG (FILE) = VALUE" verifies under -c, and its command for a tree
// writes such a line for the FILE in the tree.
TEST(Documents, ReadmeObjectStoreChecksHold) {
  const std::string readme = Joined(Readme());
  TempDir dir;
  dir.WriteFile("FILE", "123456789");
  dir.WriteFile("photos/FILE", "123456789");
  const auto run = [&](const Names& arguments) {
    return Execute({.program = dir.LinkProgramOnce(arguments.front()),
                    .arguments = arguments,
                    .directory = dir.path()});
  };
  std::size_t expects = 0;
  const std::regex expect(R"(`([a-z0-9]+) -expect (\S+) FILE`)");
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), expect);
       it != std::sregex_iterator(); ++it, ++expects) {
    const Outcome outcome = run({(*it)[1].str(), "-expect", (*it)[2].str(), "FILE"});
    EXPECT_EQ(outcome.out, "FILE: OK\n") << (*it)[0] << outcome.err;
    EXPECT_EQ(outcome.exit_status, 0) << (*it)[0];
  }
  EXPECT_GE(expects, 2u) << "the README shows no check of a file against a CRC64NVME and a CRC32C";
  const std::vector<std::string> tagged =
      Captures(readme, std::regex(R"(`([A-Z0-9]+ \(FILE\) = \S+)`)"));
  ASSERT_FALSE(tagged.empty()) << "the README shows no tagged line in base64";
  for (const std::string& line : tagged) {
    dir.WriteFile("LIST", line + "\n");
    const Outcome outcome = run({"multisum", "-c", "LIST"});
    EXPECT_EQ(outcome.out, "FILE: OK\n") << line << outcome.err;
    EXPECT_EQ(outcome.exit_status, 0) << line;
  }
  std::smatch tree;
  ASSERT_TRUE(std::regex_search(readme, tree,
                                std::regex(R"(`([a-z0-9]+) -base64 -tag -r photos > \S+`)")))
      << "the README shows no list of a tree in base64";
  const Outcome listed = run({tree[1].str(), "-base64", "-tag", "-r", "photos"});
  EXPECT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_NE(std::find(tagged.begin(), tagged.end(),
                      std::regex_replace(listed.out, std::regex(R"(photos/|\n)"), "")),
            tagged.end())
      << listed.out;
}

// Every link of the README and of the documents in docs/ to a file of the
// repository leads to one that exists.
TEST(Documents, LinksLeadToFilesThatExist) {
  for (const char* document : {"README.md", "docs/ARCHITECTURE.md", "docs/RECIPES.md"}) {
    const std::string path(document);
    const std::string text = ReadWholeFile(kSourceDir + "/" + path);
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    const std::vector<std::string> links = Captures(text, std::regex(R"(\]\(([^)#:]+)[^)]*\))"));
    for (const std::string& link : links) {
      EXPECT_TRUE(std::filesystem::exists(kSourceDir + "/" + folder + link))
          << document << " links to " << link << ", which does not exist";
    }
  }
}

// The presets of each kind that "cmake --list-presets" shows, the hidden
// ones left out: KIND is "configure", "build", "test", "package" or
// "workflow".
std::set<std::string> Presets(const std::string& kind) {
  const Outcome outcome = Execute({.program = MULTISUM_CMAKE,
                                   .arguments = {"cmake", "--list-presets=all"},
                                   .directory = kSourceDir});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  std::set<std::string> names;
  bool in_kind = false;
  for (const std::string& line : LinesOf(outcome.out)) {
    if (line.starts_with("Available ")) in_kind = line == "Available " + kind + " presets:";
    if (!in_kind) continue;
    for (const std::string& name : Captures(line, std::regex(R"re(^  "([^"]+)")re"))) {
      names.insert(name);
    }
  }
  return names;
}

// A preset that the README names, as "--preset NAME" or "`NAME` preset",
// is one that exists, of the kind its command runs; and the README names
// every configure preset there is.
TEST(Documents, ReadmeNamesThePresetsThatExist) {
  const std::string readme = Joined(Readme());
  const std::set<std::string> configure = Presets("configure");
  const std::set<std::string> workflow = Presets("workflow");
  const std::set<std::string> test = Presets("test");
  ASSERT_FALSE(configure.empty());
  std::set<std::string> named;
  for (const std::string& name : Captures(readme, std::regex(R"(--workflow --preset ([a-z0-9-]+))"))) {
    EXPECT_TRUE(workflow.contains(name)) << "no workflow preset " << name;
    named.insert(name);
  }
  for (const std::string& name : Captures(readme, std::regex(R"(ctest --preset ([a-z0-9-]+))"))) {
    EXPECT_TRUE(test.contains(name)) << "no test preset " << name;
  }
  for (const std::string& name : Captures(readme, std::regex(R"(`([a-z0-9-]+)`\s+presets?\b)"))) {
    EXPECT_TRUE(configure.contains(name)) << "no configure preset " << name;
    named.insert(name);
  }
  for (const std::string& name : configure) {
    EXPECT_TRUE(named.contains(name)) << "the README never names the preset " << name;
  }
}

// The page that the README tells a reader to open before installing is the
// one the build makes, in the folder of a preset there is.
TEST(Documents, ReadmeNamesTheManualTheBuildMakes) {
  std::smatch named;
  const std::string readme = Joined(Readme());
  ASSERT_TRUE(std::regex_search(readme, named, std::regex(R"(man \./build/([a-z]+)/(\S+\.1)`)")));
  EXPECT_TRUE(Presets("configure").contains(named[1].str())) << named[0];
  EXPECT_TRUE(std::filesystem::exists(std::string(MULTISUM_BUILD_DIR) + "/" + named[2].str()))
      << named[0];
}

}  // namespace
}  // namespace multisum::test
