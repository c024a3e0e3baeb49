// Lexical cleaning of path texts, as a table of paths and their clean forms.
#include "base/path_clean.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace multisum
