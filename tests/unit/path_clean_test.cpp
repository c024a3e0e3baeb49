// Lexical cleaning of path texts, as a table of paths and their clean forms.
#include "base/path_clean.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace multisum {
namespace {

struct CleanCase {
  const char* path;
  const char* cleaned;
};

const CleanCase kCases[] = {
    // Empty and trivial.
    {"", "."},
    {".", "."},
    {"/", "/"},
    {"a", "a"},
    {"abc/def", "abc/def"},
    // Runs of "/" and a trailing "/".
    {"//", "/"},
    {"///a//b///", "/a/b"},
    {"a//b", "a/b"},
    {"a/", "a"},
    {"a//", "a"},
    // "." elements.
    {"./a", "a"},
    {"a/.", "a"},
    {"a/./b/.", "a/b"},
    {"/./", "/"},
    {"./", "."},
    {"./.", "."},
    {".hidden/..x/...", ".hidden/..x/..."},
    // ".." removes the element before it.
    {"a/..", "."},
    {"a/../b", "b"},
    {"a/b/../c", "a/c"},
    {"a/b/../../c", "c"},
    {"sub/../x.txt", "x.txt"},
    {"/a/..", "/"},
    {"/a/../b", "/b"},
    // Directly under a leading "/", ".." goes alone.
    {"/..", "/"},
    {"/../a", "/a"},
    {"/../../a/..", "/"},
    // At the start of a relative path or after "..", it stays.
    {"..", ".."},
    {"../a", "../a"},
    {"../..", "../.."},
    {"../../a", "../../a"},
    {"a/../..", ".."},
    {"a/../../b", "../b"},
    {"./../a/./", "../a"},
    {"../a/../..", "../.."},
    // Only whole elements are dots.
    {"a../b", "a../b"},
    {"a/..b", "a/..b"},
    // Bytes are bytes.
    {"\xff/./x\ny/", "\xff/x\ny"},
};

TEST(CleanPath, TableOfCases) {
  for (const CleanCase& c : kCases) {
    EXPECT_EQ(CleanPath(c.path), c.cleaned) << "path '" << c.path << "'";
  }
}

TEST(CleanPath, CleanedPathsStayClean) {
  for (const CleanCase& c : kCases) EXPECT_EQ(CleanPath(c.cleaned), c.cleaned) << c.cleaned;
}

// With the elements that are symbolic links known: a ".." stays with a link
// before it, and everything else is cleaned as text. LINKS are the cleaned
// paths up to each link.
TEST(CleanPath, DotDotKeepsSymbolicLinks) {
  const std::set<std::string> links = {"link", "a/link", "/abs/link", "link/../other"};
  std::set<std::string> asked;
  const MayStepBack may_step_back = [&](const std::string& path) {
    asked.insert(path);
    return !links.contains(path);
  };
  const CleanCase cases[] = {
      {"link/../f", "link/../f"},
      {"./link/./../f/", "link/../f"},
      {"a/link/../f", "a/link/../f"},
      {"a/b/../link/../f", "a/link/../f"},
      {"link/../..", "link/../.."},
      {"link/../../x/..", "link/../.."},
      {"link/../sub/../f", "link/../f"},
      {"link/../other/..", "link/../other/.."},
      {"/abs/link/../..", "/abs/link/../.."},
      {"/abs/link/../../..", "/abs/link/../../.."},
      {"linked/../f", "f"},
      {"../link/..", ".."},
      {"sub/../x", "x"},
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(CleanPath(c.path, may_step_back), c.cleaned) << "path '" << c.path << "'";
  }
  // Every path without a link cleans exactly as text.
  for (const CleanCase& c : kCases) {
    EXPECT_EQ(CleanPath(c.path, may_step_back), c.cleaned) << "path '" << c.path << "'";
  }
  // Only the elements that a ".." would remove are asked about.
  asked.clear();
  EXPECT_EQ(CleanPath("/x/./y//z", may_step_back), "/x/y/z");
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace multisum
