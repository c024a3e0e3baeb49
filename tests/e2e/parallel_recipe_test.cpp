// The README's recipe for checksumming a tree on many machines, run as it
// is written there with GNU parallel on this machine: its merged list must
// be the list of one run over the whole tree, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

// Whether PROGRAM is an executable file in a directory of PATH.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path == nullptr ? "" : path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string directory(rest.substr(0, colon));
    if (!directory.empty() && access((directory + "/" + program).c_str(), X_OK) == 0) return true;
    rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
  }
  return false;
}

// The first shell block after the heading HEADING of the README.
std::string RecipeFromReadme(const std::string& heading) {
  const std::string readme = ReadWholeFile(std::string(MULTISUM_SOURCE_DIR) + "/README.md");
  const std::size_t section = readme.find("\n" + heading + "\n");
  if (section == std::string::npos) return "";
  const std::string fence = "```sh\n";
  const std::size_t start = readme.find(fence, section);
  if (start == std::string::npos) return "";
  const std::size_t end = readme.find("```", start + fence.size());
  return readme.substr(start + fence.size(), end - start - fence.size());
}

TEST(ParallelRecipe, MergedShardsEqualTheOneRunList) {
  if (!OnPath("parallel")) GTEST_SKIP() << "GNU parallel is not installed (Debian package parallel)";
  const std::string recipe = RecipeFromReadme("## Beyond one machine");
  ASSERT_NE(recipe.find("parallel"), std::string::npos) << "no recipe found in the README";

  TempDir dir;
  dir.MakeDirectory("bin");
  dir.MakeDirectory("work");
  const std::string program = dir.LinkProgram("bin/sha256sum");
  // Names that a plain list must escape or that a shell or a pattern would
  // take apart, spread over enough files that every shard gets some.
  for (const char* name : {"new\nline", "cr\r", "back\\slash", "-dash", "sp ace", "*", "[x]",
                           "sub/deep/\xff\xfe", "sub/'quote\"", ".hidden"}) {
    dir.WriteFile(std::string("work/photos/") + name, std::string("photo ") + name);
  }
  for (int i = 0; i < 40; ++i) {
    const std::string number = std::to_string(i);
    dir.WriteFile(std::string("work/photos/d").append(number, 0, 1).append("/f").append(number),
                  number);
  }

  const Outcome recipe_run = Execute(
      {.program = "/bin/sh",
       .arguments = {"sh", "-ec", recipe},
       .directory = dir / "work",
       .environment = {"PATH=" + dir / "bin" + ":" + std::getenv("PATH")},
       .unset = {"PATH"}});
  ASSERT_EQ(recipe_run.exit_status, 0) << recipe_run.err;
  EXPECT_EQ(recipe_run.out, "");

  const Outcome whole = Execute({.program = program,
                                 .arguments = {"sha256sum", "-z", "-r", "photos"},
                                 .directory = dir / "work"});
  ASSERT_EQ(whole.exit_status, 0);
  const std::string merged = ReadWholeFile(dir / "work/photos.sum");
  EXPECT_TRUE(merged == whole.out) << "merged:\n" << merged << "\none run:\n" << whole.out;
  EXPECT_NE(merged.find("photos/new\nline"), std::string::npos);
}

}  // namespace
}  // namespace multisum::test
