// The lists of the tools that BLAKE2b and xxHash users check files with:
// multisum writes them byte for byte and verifies them, from the lists
// checked in beside this file (made by the system's b2sum and by xxhsum
// 0.8.1 over the files below) and, where those tools are installed, from
// lists they make here and now.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

const std::string kListDir = std::string(MULTISUM_SOURCE_DIR) + "/tests/e2e/peer_lists/";

// The files the lists name, in the order the lists name them.
const Names kFiles = {"a", "empty", "long", "sp ace"};
const std::string kAllOk = "a: OK\nempty: OK\nlong: OK\nsp ace: OK\n";

std::string Long() {
  std::string bytes;
  for (int k = 0; k < 1000; ++k) bytes += static_cast<char>((k * 7 + 3) & 0xff);
  return bytes;
}

// One list: the file beside this test, the command line that writes it
// (the command and its options, the files follow), the command that
// verifies it, and the peer's command line that made it.
struct PeerList {
  const char* file;
  Names writes;
  const char* verifier;
  Names peer;
};

const PeerList kLists[] = {
    {"b2sum", {"b2sum"}, "b2sum", {"b2sum"}},
    {"b2sum-l256", {"b2sum", "-l", "256"}, "b2sum", {"b2sum", "-l", "256"}},
    {"b2sum-tag", {"b2sum", "-tag"}, "b2sum", {"b2sum", "--tag"}},
    {"b2sum-tag-l128", {"b2sum", "-tag", "-l", "128"}, "b2sum", {"b2sum", "--tag", "-l", "128"}},
    {"xxhsum-H0", {"xxh32sum"}, "xxh32sum", {"xxhsum", "-H0"}},
    {"xxhsum-H0-tag", {"xxh32sum", "-tag"}, "xxh32sum", {"xxhsum", "-H0", "--tag"}},
    {"xxhsum-H1", {"xxh64sum"}, "xxh64sum", {"xxhsum", "-H1"}},
    {"xxhsum-H1-tag", {"xxh64sum", "-tag"}, "xxh64sum", {"xxhsum", "-H1", "--tag"}},
    {"xxhsum-H2", {"xxh128sum"}, "xxh128sum", {"xxhsum", "-H2"}},
    {"xxhsum-H2-tag", {"xxh128sum", "-tag"}, "xxh128sum", {"xxhsum", "-H2", "--tag"}},
    // XXH3 lines are tagged by default: a plain one would pass for XXH64.
    {"xxhsum-H3", {"xxh3sum"}, "xxh3sum", {"xxhsum", "-H3"}},
    {"xxhsum-H3-tag", {"xxh3sum", "-tag"}, "xxh3sum", {"xxhsum", "-H3", "--tag"}},
};

bool IsTagged(const PeerList& list) {
  return std::string(list.file).find("tag") != std::string::npos ||
         std::string(list.file) == "xxhsum-H3";
}

class PeerListsTest : public ::testing::Test {
 protected:
  PeerListsTest() {
    dir_.WriteFile("a", "abc");
    dir_.WriteFile("empty", "");
    dir_.WriteFile("long", Long());
    dir_.WriteFile("sp ace", "two words");
  }

  // Runs ARGUMENTS, the command first (a link named so), in the directory
  // of the files.
  Outcome Run(const Names& arguments) const {
    return Execute({.program = dir_.LinkProgramOnce(arguments.front()),
                    .arguments = arguments,
                    .directory = dir_.path()});
  }

  Outcome RunOnFiles(Names arguments) const {
    arguments.insert(arguments.end(), kFiles.begin(), kFiles.end());
    return Run(arguments);
  }

  static void ExpectVerified(const Outcome& outcome) {
    EXPECT_EQ(outcome.out, kAllOk);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
  }

  TempDir dir_;
};

TEST_F(PeerListsTest, WritesEachListByteForByte) {
  for (const PeerList& list : kLists) {
    SCOPED_TRACE(list.file);
    const Outcome outcome = RunOnFiles(list.writes);
    EXPECT_EQ(outcome.out, ReadWholeFile(kListDir + list.file));
    EXPECT_EQ(outcome.exit_status, 0);
  }
}

TEST_F(PeerListsTest, VerifiesEachList) {
  for (const PeerList& list : kLists) {
    SCOPED_TRACE(list.file);
    ExpectVerified(Run({list.verifier, "-c", kListDir + list.file}));
    // A tagged line names its algorithm, which is all that multisum needs.
    if (IsTagged(list)) ExpectVerified(Run({"multisum", "-c", kListDir + list.file}));
  }
}

// Plain BLAKE2b lines say their length by their digest's: one list may mix
// them, as b2sum -c reads it, whatever -l says.
TEST_F(PeerListsTest, PlainBlake2bLinesOfSeveralLengthsVerifyTogether) {
  dir_.WriteFile("lengths", ReadWholeFile(kListDir + "b2sum") +
                                ReadWholeFile(kListDir + "b2sum-l256") +
                                ReadWholeFile(kListDir + "b2sum-tag-l128"));
  for (const Names& command : {Names{"b2sum", "-c"}, Names{"b2sum", "-l", "128", "-c"}}) {
    Names arguments = command;
    arguments.push_back("lengths");
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.out, kAllOk + kAllOk + kAllOk);
    EXPECT_EQ(outcome.exit_status, 0);
  }
}

// A list of tags of several algorithms: each line verified with its own,
// and a file changed fails its line alone.
TEST_F(PeerListsTest, MultisumVerifiesEachTaggedLineWithItsAlgorithm) {
  const std::string mixed = kListDir + "mixed-tags";
  EXPECT_EQ(Run({"multisum", "-c", mixed}).out,
            "a: OK\nempty: OK\nlong: OK\na: OK\nempty: OK\nsp ace: OK\nlong: OK\n");
  dir_.WriteFile("long", Long() + "!");
  const Outcome outcome = Run({"multisum", "-c", mixed});
  EXPECT_EQ(outcome.out,
            "a: OK\nempty: OK\nlong: FAILED\na: OK\nempty: OK\nsp ace: OK\nlong: FAILED\n");
  EXPECT_EQ(outcome.err, "multisum: WARNING: 2 computed checksums did NOT match\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

// Under a command, a line tagged with another algorithm is improper, as
// with the nine commands: XXH128 and XXH64 lines do not pass for each other.
TEST_F(PeerListsTest, ACommandTakesNoLineOfAnotherAlgorithm) {
  const Outcome outcome = Run({"xxh64sum", "-c", kListDir + "xxhsum-H2-tag"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "xxh64sum: " + kListDir +
                             "xxhsum-H2-tag: no properly formatted checksum lines found\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

// Where the peers are installed, the lists they make now are the ones
// multisum writes, and verify.
TEST_F(PeerListsTest, ListsTheInstalledPeersMakeNowAreMultisums) {
  std::size_t compared = 0;
  for (const PeerList& list : kLists) {
    const std::string peer = "/usr/bin/" + list.peer.front();
    if (access(peer.c_str(), X_OK) != 0) continue;
    SCOPED_TRACE(list.file);
    Names arguments = list.peer;
    arguments.insert(arguments.end(), kFiles.begin(), kFiles.end());
    const Outcome made = Execute({.program = peer, .arguments = arguments,
                                  .directory = dir_.path()});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    EXPECT_EQ(RunOnFiles(list.writes).out, made.out);
    dir_.WriteFile("peer-list", made.out);
    ExpectVerified(Run({list.verifier, "-c", "peer-list"}));
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "neither b2sum nor xxhsum is installed";
}

// -l chooses a length for the commands whose length may be chosen, and no
// other; a length that is no multiple of 8, or too long, is refused.
TEST_F(PeerListsTest, LengthOptionIsRefusedWhereItMeansNothing) {
  const struct {
    Names arguments;
    std::string message;
  } kCases[] = {
      {{"sha256sum", "-l", "256", "a"}, "sha256sum: -l is meaningful only with b2sum\n"},
      {{"multisum", "-l", "256", "-c", "list"}, "multisum: -l is meaningful only with b2sum\n"},
      {{"b2sum", "-l", "12", "a"},
       "invalid value \"12\" for -l: not a multiple of 8 from 0 to 512 bits\n"},
      {{"b2sum", "-length=520", "a"},
       "invalid value \"520\" for -length: not a multiple of 8 from 0 to 512 bits\n"},
      {{"b2sum", "-l", "-8", "a"},
       "invalid value \"-8\" for -l: not a multiple of 8 from 0 to 512 bits\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments[2]);
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with(c.message)) << outcome.err;
    EXPECT_EQ(outcome.exit_status, 2);
  }
  // 0 and 512 are the full length.
  EXPECT_EQ(Run({"b2sum", "-l", "0", "a"}).out, Run({"b2sum", "a"}).out);
  EXPECT_EQ(Run({"b2sum", "-l", "512", "a"}).out, Run({"b2sum", "a"}).out);
}

}  // namespace
}  // namespace multisum::test
