// docs/ARCHITECTURE.md against the code it maps: its rows of folders are
// the folders of src/, each folder is described, no folder includes one on
// a row above its own nor one beside it, and every path and every name of
// the code that it gives exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = MULTISUM_SOURCE_DIR;

const std::string& Map() {
  static const std::string text = ReadWholeFile(kSourceDir / "docs/ARCHITECTURE.md");
  return text;
}

std::set<std::string> SourceFolders() {
  std::set<std::string> folders;
  for (const fs::directory_entry& entry : fs::directory_iterator(kSourceDir / "src")) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  return folders;
}

// The rows of the first "```text" block after "## The folders", top row
// first, each the folders it names without their "/".
std::vector<std::vector<std::string>> Rows() {
  const std::string& text = Map();
  const std::size_t section = text.find("\n## The folders\n");
  const std::size_t start = text.find("```text\n", section);
  const std::size_t end = text.find("\n```", start + 1);
  if (section == std::string::npos || start == std::string::npos || end == std::string::npos) {
    return {};
  }
  std::vector<std::vector<std::string>> rows;
  std::istringstream block(text.substr(start + 8, end - start - 8));
  for (std::string line; std::getline(block, line);) {
    std::vector<std::string> row;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
      if (word.ends_with("/")) row.push_back(word.substr(0, word.size() - 1));
    }
    if (!row.empty()) rows.push_back(row);
  }
  return rows;
}

// Each folder's row, 0 for the top one.
std::map<std::string, std::size_t> RowOf() {
  std::map<std::string, std::size_t> row_of;
  const std::vector<std::vector<std::string>> rows = Rows();
  for (std::size_t row = 0; row < rows.size(); ++row) {
    for (const std::string& folder : rows[row]) row_of.emplace(folder, row);
  }
  return row_of;
}

// Every pair (FOLDER, OTHER) such that a file of src/FOLDER includes a
// header of src/OTHER, OTHER another folder.
std::set<std::pair<std::string, std::string>> Includes() {
  const std::regex include(R"re(#include "([a-z0-9_]+)/)re");
  std::set<std::pair<std::string, std::string>> includes;
  for (const std::string& folder : SourceFolders()) {
    for (const fs::directory_entry& entry : fs::directory_iterator(kSourceDir / "src" / folder)) {
      const std::string text = ReadWholeFile(entry.path());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), include);
           it != std::sregex_iterator(); ++it) {
        if ((*it)[1] != folder) includes.emplace(folder, (*it)[1]);
      }
    }
  }
  return includes;
}

TEST(Architecture, RowsHoldEveryFolderOfTheSourceOnce) {
  std::vector<std::string> named;
  for (const std::vector<std::string>& row : Rows()) {
    named.insert(named.end(), row.begin(), row.end());
  }
  std::sort(named.begin(), named.end());
  const std::set<std::string> folders = SourceFolders();
  EXPECT_EQ(named, std::vector<std::string>(folders.begin(), folders.end()));
}

TEST(Architecture, DescribesEveryFolder) {
  const std::regex item(R"(\n- `([a-z0-9_]+)/`: )");
  std::set<std::string> described;
  for (auto it = std::sregex_iterator(Map().begin(), Map().end(), item);
       it != std::sregex_iterator(); ++it) {
    described.insert((*it)[1]);
  }
  EXPECT_EQ(described, SourceFolders());
}

TEST(Architecture, NoFolderIncludesOneAbove) {
  const std::map<std::string, std::size_t> row_of = RowOf();
  for (const auto& [folder, other] : Includes()) {
    ASSERT_TRUE(row_of.contains(folder) && row_of.contains(other)) << folder << ", " << other;
    EXPECT_GE(row_of.at(other), row_of.at(folder)) << "src/" << folder << " includes src/" << other
                                                    << ", on a row above it";
  }
}

// Folders on one row include none of each other, unless the map says so
// in the words "`A/` includes `B/`".
TEST(Architecture, IncludesAcrossARowAreTheOnesNamed) {
  const std::regex named_include(R"(`([a-z0-9_]+)/` includes `([a-z0-9_]+)/`)");
  std::set<std::pair<std::string, std::string>> named;
  for (auto it = std::sregex_iterator(Map().begin(), Map().end(), named_include);
       it != std::sregex_iterator(); ++it) {
    named.emplace((*it)[1], (*it)[2]);
  }
  const std::map<std::string, std::size_t> row_of = RowOf();
  std::set<std::pair<std::string, std::string>> across;
  for (const auto& include : Includes()) {
    if (row_of.contains(include.first) && row_of.contains(include.second) &&
        row_of.at(include.first) == row_of.at(include.second)) {
      across.insert(include);
    }
  }
  EXPECT_EQ(across, named);
}

// A path in code spans ("`run/schedule.hpp`", "`tests/unit/x_test.cpp`")
// names a file or folder of the repository, or one below src/.
TEST(Architecture, EveryPathNamedExists) {
  const std::regex path(R"(`([a-z0-9_.-]+/[a-z0-9_./-]*)`)");
  std::size_t checked = 0;
  for (auto it = std::sregex_iterator(Map().begin(), Map().end(), path);
       it != std::sregex_iterator(); ++it, ++checked) {
    const std::string named = (*it)[1];
    EXPECT_TRUE(fs::exists(kSourceDir / named) || fs::exists(kSourceDir / "src" / named))
        << "the map names " << named << ", which does not exist";
  }
  EXPECT_GT(checked, 20u);
}

// A name in code spans ("`run::Workers`", "`run::Steps<Item>`") is one that
// a header of its namespace declares.
TEST(Architecture, EveryNameNamedIsDeclared) {
  std::vector<std::string> headers;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(kSourceDir / "src")) {
    if (entry.path().extension() == ".hpp") headers.push_back(ReadWholeFile(entry.path()));
  }
  const std::regex name(R"(`([a-z]+)::([A-Za-z]+)[`<])");
  std::size_t checked = 0;
  for (auto it = std::sregex_iterator(Map().begin(), Map().end(), name);
       it != std::sregex_iterator(); ++it, ++checked) {
    const std::string space = "namespace multisum::" + (*it)[1].str() + " {";
    const std::regex declared("\\b" + (*it)[2].str() + "\\b");
    EXPECT_TRUE(std::any_of(headers.begin(), headers.end(), [&](const std::string& header) {
      return header.find(space) != std::string::npos && std::regex_search(header, declared);
    })) << "the map names " << (*it)[0] << ", which no header of its namespace declares";
  }
  EXPECT_GT(checked, 5u);
}

}  // namespace
}  // namespace multisum::test
