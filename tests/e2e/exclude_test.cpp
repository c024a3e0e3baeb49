// -exclude through the real executable: what the walk passes over, by an
// entry's own name at any depth or by the whole name printed, and what a
// user names being never excluded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_names.hpp"
#include "support/checksums.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

std::string ContentOf(const std::string& name) { return "file " + name + "\n"; }

// A tree with a dependency folder at the top and deep, temporary files,
// a version-control folder, and a file and a folder of one name.
const Names kTree = {"fx/a.txt",         "fx/b.tmp",           "fx/node_modules/x.js",
                     "fx/node_modules/m/y.js", "fx/sub/c.tmp", "fx/sub/keep.txt",
                     "fx/sub/node_modules/z.js", "fx/.git/config", "fx/cache/k",
                     "fx/sub/cache",     "fx/[x]/in"};

class ExcludeTest : public ::testing::Test {
 protected:
  ExcludeTest() {
    for (const std::string& name : kTree) dir_.WriteFile(name, ContentOf(name));
  }

  Outcome Run(const Names& arguments) const {
    Names all{"md5sum"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Execute({.program = program_, .arguments = all, .directory = dir_.path()});
  }

  // The lines of NAMES, which the case lists in byte order.
  static std::string LinesOf(const Names& names) {
    std::string lines;
    for (const std::string& name : names) {
      lines += Md5Line(name, ContentOf(name));
    }
    return lines;
  }

  TempDir dir_;
  std::string program_ = dir_.LinkProgram("md5sum");
};

struct ExcludeCase {
  std::string what;
  Names arguments;
  Names printed;  // in byte order
};

void PrintTo(const ExcludeCase& c, std::ostream* os) {
  *os << c.what << ": md5sum " << ::testing::PrintToString(c.arguments);
}

class ExcludedEntries : public ExcludeTest, public ::testing::WithParamInterface<ExcludeCase> {};

TEST_P(ExcludedEntries, GetNoLine) {
  const ExcludeCase& c = GetParam();
  const Outcome outcome = Run(c.arguments);
  EXPECT_TRUE(outcome.out == LinesOf(c.printed)) << outcome.out;
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ExcludedEntries,
    ::testing::Values(
        // Without "/": an entry's own name, at the top and deep.
        ExcludeCase{"its own name at the top and deep",
                    {"-r", "-exclude", "*.tmp", "fx"},
                    {"fx/.git/config", "fx/[x]/in", "fx/a.txt", "fx/cache/k",
                     "fx/node_modules/m/y.js", "fx/node_modules/x.js", "fx/sub/cache",
                     "fx/sub/keep.txt", "fx/sub/node_modules/z.js"}},
        ExcludeCase{"own names, one given with -exclude=",
                    {"-r", "-exclude", "node_modules", "-exclude=.git", "fx"},
                    {"fx/[x]/in", "fx/a.txt", "fx/b.tmp", "fx/cache/k", "fx/sub/c.tmp",
                     "fx/sub/cache", "fx/sub/keep.txt"}},
        // A file and a directory of one name go together, unless the
        // pattern ends in "/", which takes directories only.
        ExcludeCase{"a file and a directory of one name",
                    {"-r", "-exclude", "cache", "-exclude", "*.t*", "fx"},
                    {"fx/.git/config", "fx/[x]/in", "fx/node_modules/m/y.js",
                     "fx/node_modules/x.js", "fx/sub/node_modules/z.js"}},
        ExcludeCase{"a final slash takes directories only",
                    {"-r", "-exclude", "cache/", "-exclude", "*.t*", "fx"},
                    {"fx/.git/config", "fx/[x]/in", "fx/node_modules/m/y.js",
                     "fx/node_modules/x.js", "fx/sub/cache", "fx/sub/node_modules/z.js"}},
        // With "/": the whole name as printed, element by element.
        ExcludeCase{"the whole name element by element",
                    {"-r", "-exclude", "fx/node_modules", "-exclude", "fx/*/*.tmp", "fx"},
                    {"fx/.git/config", "fx/[x]/in", "fx/a.txt", "fx/b.tmp", "fx/cache/k",
                     "fx/sub/cache", "fx/sub/keep.txt", "fx/sub/node_modules/z.js"}},
        ExcludeCase{"the whole name at its own depth only",
                    {"-r", "-exclude", "*/*/node_modules", "-exclude", "node_modules/*", "fx"},
                    {"fx/.git/config", "fx/[x]/in", "fx/a.txt", "fx/b.tmp", "fx/cache/k",
                     "fx/node_modules/m/y.js", "fx/node_modules/x.js", "fx/sub/c.tmp",
                     "fx/sub/cache", "fx/sub/keep.txt"}},
        // The whole name is the cleaned one the walk prints.
        ExcludeCase{"the cleaned name of an operand that climbs back",
                    {"-r", "-exclude", "fx/[^s]*", "fx/sub/.."},
                    {"fx/sub/c.tmp", "fx/sub/cache", "fx/sub/keep.txt",
                     "fx/sub/node_modules/z.js"}},
        ExcludeCase{"the cleaned name of the operand dot",
                    {"-r", "-exclude", "fx/[^s]*", "-exclude", "md5sum", "."},
                    {"fx/sub/c.tmp", "fx/sub/cache", "fx/sub/keep.txt",
                     "fx/sub/node_modules/z.js"}},
        // Pattern syntax: escapes and classes.
        ExcludeCase{"escapes and classes",
                    {"-r", "-exclude", "\\[x]", "-exclude", "[nsc.]*", "fx"},
                    {"fx/a.txt", "fx/b.tmp"}},
        // What a user names is never excluded: the directory walked, a file
        // named inside an excluded directory.
        ExcludeCase{"operands never excluded",
                    {"-r", "-exclude", "fx", "-exclude", "node_modules", "-exclude", "[.cs]*",
                     "fx", "fx/node_modules/x.js"},
                    {"fx/[x]/in", "fx/a.txt", "fx/b.tmp", "fx/node_modules/x.js"}},
        ExcludeCase{"what an operand pattern matches is named",
                    {"-r", "-exclude", "*", "fx/sub", "fx/*.tmp"},
                    {"fx/b.tmp"}}),
    NameByTitle(&ExcludeCase::what));

// Names from a names file are named by the user as well.
TEST_F(ExcludeTest, NamesFromAFileAreNotExcluded) {
  dir_.WriteFile("NAMES", "fx/sub\nfx/sub/c.tmp\nfx/node_modules/m/y.js\n");
  const Outcome outcome =
      Run({"-r", "-exclude", "*.tmp", "-exclude", "node_modules", "-files-from", "NAMES"});
  EXPECT_TRUE(outcome.out ==
              LinesOf({"fx/node_modules/m/y.js", "fx/sub/c.tmp", "fx/sub/cache", "fx/sub/keep.txt"}))
      << outcome.out;
  EXPECT_EQ(outcome.exit_status, 0);
}

// Several jobs write what one job writes.
TEST_F(ExcludeTest, SeveralJobsWriteWhatOneWrites) {
  const Outcome one = Run({"-jobs", "1", "-r", "-exclude", "node_modules", "fx"});
  ASSERT_EQ(one.exit_status, 0);
  EXPECT_EQ(Run({"-jobs", "3", "-r", "-exclude", "node_modules", "fx"}).out, one.out);
}

// A malformed pattern, or -exclude without a walk: a bad command line.
TEST_F(ExcludeTest, BadCommandLines) {
  struct Case {
    Names arguments;
    std::string message;
  };
  for (const Case& c :
       {Case{{"-r", "-exclude", "[a-", "fx"},
             "invalid value \"[a-\" for -exclude: a malformed pattern: the class opened at byte "
             "1 is never closed"},
        Case{{"-r", "-exclude", "ok", "-exclude", "x\\", "fx"},
             "invalid value \"x\\\\\" for -exclude: a malformed pattern: the \\ at byte 2 "
             "escapes nothing"},
        Case{{"-exclude", "*.tmp", "fx"}, "md5sum: -exclude is meaningful only with -recursive"},
        Case{{"-c", "-exclude", "x", "SUMS"},
             "md5sum: -exclude is meaningless when verifying checksums"}}) {
    SCOPED_TRACE(c.message);
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), c.message);
    EXPECT_NE(outcome.err.find("Usage of md5sum:\n"), std::string::npos);
    EXPECT_EQ(outcome.exit_status, 2);
  }
}

}  // namespace
}  // namespace multisum::test
