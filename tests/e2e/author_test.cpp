// The author notice through the real executable: its five lines byte for
// byte, and its precedence over every other mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/open_input.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {
namespace fs = std::filesystem;

using Arguments = std::vector<std::string>;

// Spelled out in bytes: the labels of lines 3 and 4 end in the full-width
// colon U+FF1A (EF BC 9A), and both rules are exactly forty hyphens.
const std::string kRule = std::string(40, '-') + "\n";
const std::string kNotice =
    "welcome to our website https://multisum.example.org\n" + kRule +
    "\xe8\x85\xbe\xe8\xae\xaf\xe6\x89\xa3\xe6\x89\xa3\xef\xbc\x9a"
    "0123456789\n"
    "\xe7\x94\xb5\xe5\xad\x90\xe9\x82\xae\xe7\xae\xb1\xef\xbc\x9a"
    "maintainers@multisum.example.org\n" +
    kRule;

// Each case must print the notice and nothing else: no link is made, no file
// is read, standard input (which never ends) is not read.
TEST(AuthorNotice, PrintedAloneWhateverElseTheCommandLineHolds) {
  TempDir dir;
  dir.WriteFile("a.txt", "abc");
  dir.MakeDirectory("links");
  const Arguments cases[] = {
      {"-author"},
      {"--author"},
      {"-author=true"},
      {"-author=TRUE"},
      {"-author=t"},
      {"-author=false", "-author"},
      {"-author", "false"},
      {"-author", "a.txt", "sha1sum"},
      {"-author", "-install", "links"},
      {"-install", "links", "-author", "a.txt"},
      {"-install=links", "--author=1", "--", "-x"},
  };
  for (const char* link_name : {"md5sum", "multisum"}) {
    SCOPED_TRACE(link_name);
    const std::string program = dir.LinkProgram(link_name);
    for (const Arguments& arguments : cases) {
      SCOPED_TRACE(::testing::PrintToString(arguments));
      Arguments all{link_name};
      all.insert(all.end(), arguments.begin(), arguments.end());
      OpenInput input;
      Outcome outcome = Execute(
          {.program = program, .arguments = all, .input_fd = input.fd(), .directory = dir.path()});
      EXPECT_EQ(outcome.out, kNotice);
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(outcome.exit_status, 0);
      EXPECT_TRUE(input.Untouched());
      EXPECT_TRUE(fs::is_empty(dir / "links"));
    }
  }
}

}  // namespace
}  // namespace multisum::test
