// -merge through the real executable: sorted checksum lists merged into one,
// each line as it stood, each name once; conflicts, lists out of order and
// lists that are missing; the lists of shards merged into the one-run list.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "reference/whole_buffer.hpp"
#include "support/case_names.hpp"
#include "support/checksums.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// Two digests that differ are all the cases need. They don't follow the names: kA stands beside
// "c" and "x" too, and no file so named is made, so a merge has to succeed from the lists alone.
const std::string kA = Md5("a");
const std::string kB = Md5("b");
// SHA-1 gives 40 hex digits where MD5 gives 32, so an untagged line with this digest can be told
// from an MD5 one by its length.
const std::string kShaA = digest::StrHash("sha1sum", "a");

// The cases below fill this by position, so a new field belongs at the end, with a default, or
// their values shift. A case that stops after the status runs md5sum with nothing on standard
// input.
struct MergeCase {
  std::string what;
  // Pairs of file name and content, with no bearing on the order of merging: one case makes s2.sum
  // before s1.sum. A list meant to be missing is simply left out here and named in the arguments.
  Files lists;      // made in the directory of the run
  // The order of the operands matters: with L2 before L1, a name that both hold with one digest is
  // printed as L2 writes it.
  Names arguments;  // after the command
  std::string out;
  std::string err;
  int status = 0;
  std::string command = "md5sum";
  // Bytes for standard input, which the run reads for the operand "-" or when no list is named.
  std::string input = "";
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MergeCase. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << c.what << ": " << c.command << " " << ::testing::PrintToString(c.arguments);
}

// GoogleTest builds a new fixture for each case, so the directory is new as well and the many
// lists called L1 never meet.
class MergedLists : public ::testing::TestWithParam<MergeCase> {
 protected:
  TempDir dir_;
};

TEST_P(MergedLists, AreOneListInByteOrderOfNames) {
  const MergeCase& c = GetParam();
  for (const auto& [name, content] : c.lists) dir_.WriteFile(name, content);
  // Made for every case though just the last one names it. The patterns used, "s*.sum" and
  // "none*", don't match it.
  dir_.MakeDirectory("dir");
  // The command name goes first, as argv[0], before the arguments of the case.
  Names arguments{c.command};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const Outcome outcome = Execute({.program = dir_.LinkProgram(c.command),
                                   .arguments = arguments,
                                   .input = c.input,
                                   .directory = dir_.path()});
  // Strings are compared whole, so a NUL inside a list counts like any other byte. A failure
  // prints both lists with their real line ends, which is easier to compare than one escaped
  // string.
  EXPECT_TRUE(outcome.out == c.out) << "printed:\n" << outcome.out << "expected:\n" << c.out;
  // Checked in full even when the run succeeds, so an unexpected warning fails the case.
  EXPECT_EQ(outcome.err, c.err);
  EXPECT_EQ(outcome.exit_status, c.status);
}

// A line is held back until the next line of its own list has been read. With b, a, e in L1 and 0,
// c in L2, "0" is printed, then "a" turns up after "b", so the output ends without "b". A conflict
// drops just its name: x is lost, z still follows, and the message names L1 and L2 although these
// two agree. NULs are added as std::string(1, '\0'), since a literal would end at the NUL when
// appended. Titles become test names, which GoogleTest requires to be distinct.
INSTANTIATE_TEST_SUITE_P(
    Lists, MergedLists,
    ::testing::Values(
        MergeCase{"interleaved names",
                  {{"L1", kA + "  a\n" + kA + "  c\n"}, {"L2", kB + "  b\n" + kB + "  d\n"}},
                  {"-merge", "L1", "L2"},
                  kA + "  a\n" + kB + "  b\n" + kA + "  c\n" + kB + "  d\n", "", 0},
        // One digest in any form: the line of the first list given, as it stood.
        MergeCase{"one name in several lists",
                  {{"L1", kA + " *x\n"}, {"L2", Upper(kA) + "  x\n"}, {"L3", "MD5 (x) = " + kA + "\n"}},
                  {"-merge", "L2", "L1", "L3"},
                  Upper(kA) + "  x\n", "", 0},
        MergeCase{"one name twice in one list",
                  {{"L1", kA + "  x\n" + kA + "\tx\n" + kB + "  y\n"}},
                  {"-merge", "L1"},
                  kA + "  x\n" + kB + "  y\n", "", 0},
        MergeCase{"different digests: the name is left out",
                  {{"L1", kA + "  a\n" + kA + "  x\n"}, {"L2", kA + "  x\n"}, {"L3", kB + "  x\n" + kB + "  z\n"}},
                  {"-merge", "L1", "L2", "L3"},
                  kA + "  a\n" + kB + "  z\n",
                  "md5sum: x: different digests in L1, L2, L3\n", 1},
        MergeCase{"different digests in one list",
                  {{"L1", kA + "  x\n" + kB + "  x\n"}},
                  {"-merge", "L1"}, "", "md5sum: x: different digests in L1\n", 1},
        MergeCase{"a list out of order stops the output there",
                  {{"L1", kA + "  b\n" + kA + "  a\n" + kA + "  e\n"}, {"L2", kB + "  0\n" + kB + "  c\n"}},
                  {"-merge", "L1", "L2"},
                  kB + "  0\n",
                  "md5sum: L1: 2: name out of byte order; the merged list ends before it\n", 1},
        MergeCase{"an improper line stops the output there",
                  {{"L1", kA + "  a\n" + kA + "  c\n" + "junk\n"}, {"L2", kB + "  b\n"}},
                  {"-merge", "L2", "L1"},
                  kA + "  a\n" + kB + "  b\n",
                  "md5sum: L1: 3: improperly formatted checksum line; the merged list ends "
                  "before it\n", 1},
        MergeCase{"a NUL in a line stops the output there",
                  {{"L1", kA + "  a\n" + kA + "  c\n" + kA + "  d" + std::string(1, '\0') + "e\n"},
                   {"L2", kB + "  b\n"}},
                  {"-merge", "L1", "L2"},
                  kA + "  a\n" + kB + "  b\n",
                  "md5sum: L1: 3: improperly formatted checksum line; the merged list ends "
                  "before it\n", 1},
        // Names compare unescaped: "a\nb" < "a b" < "b" < "b\\s".
        MergeCase{"tagged and escaped lines",
                  {{"L1", "\\MD5 (a\\nb) = " + kA + "\n\\" + kA + "  b\\\\s\n"},
                   {"L2", kB + "  a b\nMD5(b)= " + kB + "\n"}},
                  {"-merge", "L1", "L2"},
                  "\\MD5 (a\\nb) = " + kA + "\n" + kB + "  a b\nMD5(b)= " + kB + "\n\\" + kA +
                      "  b\\\\s\n", "", 0},
        MergeCase{"comments and blank lines are passed over",
                  {{"L1", "# by hand\n\n" + kA + "  a\n\n"}},
                  {"-merge", "L1"}, kA + "  a\n", "", 0},
        MergeCase{"NUL-ended lists",
                  {{"L1", kA + "  new\nline" + std::string(1, '\0')},
                   {"L2", "MD5 (a\\) = " + kB + std::string(1, '\0')}},
                  {"-merge", "-z", "L1", "L2"},
                  "MD5 (a\\) = " + kB + std::string(1, '\0') + kA + "  new\nline" +
                      std::string(1, '\0'), "", 0},
        MergeCase{"a list with CR LF line ends",
                  {{"L1", kA + "  a\r\n" + kA + "  c\r\n"}, {"L2", kB + "  b\n"}},
                  {"-merge", "L1", "L2"},
                  kA + "  a\n" + kB + "  b\n" + kA + "  c\n", "", 0},
        MergeCase{"standard input among the lists",
                  {{"L1", kA + "  c\n"}},
                  {"-merge", "L1", "-"},
                  kB + "  a\n" + kA + "  c\n", "", 0, "md5sum", kB + "  a\n"},
        MergeCase{"standard input without operands",
                  {}, {"-merge"}, kB + "  a\n", "", 0, "md5sum", kB + "  a\n"},
        MergeCase{"standard input out of order",
                  {}, {"-merge", "-"}, kB + "  b\n",
                  "md5sum: standard input: 3: name out of byte order; the merged list ends "
                  "before it\n", 1, "md5sum", kB + "  b\n" + kB + "  c\n" + kB + "  a\n"},
        MergeCase{"a pattern names its lists in byte order",
                  {{"s2.sum", kB + "  x\n"}, {"s1.sum", kA + "  x\n"}},
                  {"-merge", "s*.sum"}, "",
                  "md5sum: x: different digests in s1.sum, s2.sum\n", 1},
        // Without a command: tagged lines of any algorithm, untagged of any
        // digest length.
        MergeCase{"no command selected",
                  {{"L1", "SHA1 (a) = " + kShaA + "\n" + kA + "  c\n"}, {"L2", kShaA + "  b\n"}},
                  {"-merge", "L1", "L2"},
                  "SHA1 (a) = " + kShaA + "\n" + kShaA + "  b\n" + kA + "  c\n", "", 0,
                  "multisum"},
        MergeCase{"a command takes lines of its algorithm only",
                  {{"L1", "SHA1 (a) = " + kShaA + "\n" + kShaA + "  b\n"}, {"L2", kA + "  c\n"}},
                  {"-merge", "L1", "L2"}, "",
                  "sha1sum: L2: 1: improperly formatted checksum line; the merged list ends "
                  "before it\n", 1, "sha1sum"},
        // Nothing is merged unless every list opens.
        MergeCase{"a missing list",
                  {{"L1", kA + "  a\n"}},
                  {"-merge", "L1", "gone", "none*"}, "",
                  "md5sum: gone: No such file or directory\n"
                  "md5sum: none*: no such checksum list\n", 1},
        MergeCase{"a directory as a list",
                  {{"L1", kA + "  a\n"}},
                  {"-merge", "L1", "dir"}, "", "md5sum: dir: Is a directory\n", 1}),
    NameByTitle(&MergeCase::what));

// The lists of shards, made with -files-from over names that need escapes
// in a tagged line, merge into the list of one run over the whole tree, with
// one job or three.
TEST(MergedShards, EqualTheOneRunList) {
  TempDir dir;
  const std::string program = dir.LinkProgram("md5sum");
  // Deliberately not in byte order, where "-" and "[" come before letters: t/-dash would be first
  // and t/z last. The name ending in a carriage return must not lose it to the line end of its
  // record, and t/[x] must be taken as a name, not as a pattern.
  const Names names = {"t/a",    "t/back\\slash", "t/cr\r", "t/sub/x", "t/sub/y y",
                       "t/-dash", "t/[x]",       "t/z",    "t/sub/\\lead"};
  for (const std::string& name : names) dir.WriteFile(name, "content of " + name);
  for (std::size_t shard = 0; shard < 3; ++shard) {
    std::string records;
    // Names are dealt out in turn, three to a shard. Shard 0 gets t/a, t/sub/x and t/[x], which is
    // out of byte order, so the merge can succeed only if -files-from writes its list sorted.
    for (std::size_t i = shard; i < names.size(); i += 3) records += names[i] + "\n";
    dir.WriteFile("shard" + std::to_string(shard), records);
  }
  // Without an output file the list comes back in the outcome; with one, standard output goes to
  // that file, as a shell redirection would do it.
  auto run = [&](const Names& arguments, const std::string& output_file = "") {
    Names all{"md5sum"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Execute({.program = program, .arguments = all, .directory = dir.path(),
                    .output_file = output_file});
  };
  for (const Names& style : {Names{"-tag"}, Names{"-b"}}) {
    SCOPED_TRACE(style.front());
    // The reference list. Walking "t" rather than the whole directory keeps the shard files and
    // their lists, which lie beside it, out of the result.
    const Outcome whole = run({style.front(), "-r", "t"});
    ASSERT_EQ(whole.exit_status, 0);
    // Guards the comparison below: an empty reference would equal an empty merge and prove
    // nothing.
    ASSERT_NE(whole.out, "");
    for (std::size_t shard = 0; shard < 3; ++shard) {
      const std::string id = std::to_string(shard);
      // Emptied first, so that the -b round starts without the tagged list that the -tag round
      // left under the same name.
      dir.WriteFile("shard" + id + ".sum", "");
      ASSERT_EQ(run({style.front(), "-files-from", "shard" + id}, dir / ("shard" + id + ".sum"))
                    .exit_status,
                0);
    }
    for (const char* jobs : {"1", "3"}) {
      // The shards are given out of order on purpose. As no name is in two of them, the order of
      // the operands must not show in the result.
      const Outcome merged =
          run({"-merge", "-jobs", jobs, "shard2.sum", "shard0.sum", "shard1.sum"});
      EXPECT_TRUE(merged.out == whole.out) << merged.out << "\nexpected:\n" << whole.out;
      EXPECT_EQ(merged.err, "");
      EXPECT_EQ(merged.exit_status, 0);
    }
  }
}

}  // namespace
}  // namespace multisum::test
