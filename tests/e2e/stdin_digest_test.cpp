// The standard-input digest through the real executable.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "reference/whole_buffer.hpp"
#include "support/fault_shim.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

// The expected lines carry the final line feed, so they compare with the whole of standard output.
constexpr const char* kMd5Empty = "d41d8cd98f00b204e9800998ecf8427e\n";
constexpr const char* kMd5Abc = "900150983cd24fb0d6963f7d28e17f72\n";

class StdinDigestTest : public ::testing::Test {
 protected:
  // COMMAND is both the link's name and argv[0]. Tests call this repeatedly with one command, so
  // linking the same name again has to be harmless.
  Outcome Digest(const std::string& command, const std::string& input) {
    return Execute({.program = dir_.LinkProgramOnce(command), .arguments = {command}, .input = input});
  }

  TempDir dir_;
};

struct StdinCase {
  const char* what;
  std::string input;
  const char* line;
};

// Bytes go from the ends only: "  abc\t\n" is digested as the three bytes "abc", while "a\n\nb\n"
// loses just its last line feed. The ideographic space (E3 80 80) and the no-break space (C2 A0)
// are several bytes long in UTF-8, so trimming has to recognise whole characters, not single
// bytes.
TEST_F(StdinDigestTest, TrimsWhiteSpaceAtBothEnds) {
  const StdinCase cases[] = {
      {"empty", "", kMd5Empty},
      {"one line feed", "\n", kMd5Empty},
      {"space tab return line feed", " \t\r\n", kMd5Empty},
      {"ideographic space", "\xE3\x80\x80", kMd5Empty},
      {"abc", "abc", kMd5Abc},
      {"abc LF", "abc\n", kMd5Abc},
      {"abc CR LF", "abc\r\n", kMd5Abc},
      {"spaces abc tab LF", "  abc\t\n", kMd5Abc},
      {"no-break space at the end", "abc\xC2\xA0", kMd5Abc},
      {"a space b", "a b\n", "0cc9cd4dd26c5137b675a0d819cb9ab0\n"},
      {"inner line feeds stay", "a\n\nb\n", "f3085cccd508e131c268385174aee259\n"},
  };
  for (const StdinCase& c : cases) {
    Outcome outcome = Digest("md5sum", c.input);
    EXPECT_EQ(outcome.out, c.line) << c.what;
    EXPECT_EQ(outcome.err, "") << c.what;
    EXPECT_EQ(outcome.exit_status, 0) << c.what;
  }
}

// White space next to a byte that stays is kept too: in "abc \n\xFF" the last byte shields the
// space and line feed before it. A0 counts as a no-break space only after C2.
TEST_F(StdinDigestTest, KeepsWhatIsNoWhiteSpace) {
  // Each input is digested whole: the trimming stops at once.
  const std::string inputs[] = {
      "\xEF\xBB\xBF" "abc",         // byte-order mark
      "abc\xA0",                    // a lone A0 is an invalid byte
      "abc \n\xFF",                 // an invalid byte at the end
      std::string("\0abc\0", 5),    // NUL at both ends
      "\x1C" "abc\x1F",
  };
  // The reference hashes the input untrimmed, so a single byte wrongly removed changes the
  // expected line.
  for (const std::string& input : inputs) {
    EXPECT_EQ(Digest("sha1sum", input).out, digest::StrHash("sha1sum", input) + "\n")
        << testing::PrintToString(input);
  }
}

// The inputs end in a line feed, yet the digests are those of "abc" alone, so trimming is checked
// for each command as well.
TEST_F(StdinDigestTest, EveryCommandGivesItsDigestLine) {
  const std::pair<const char*, const char*> expected[] = {
      {"md5sum", "900150983cd24fb0d6963f7d28e17f72"},
      {"sha1sum", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"sha256sum", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"sha384sum",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {"sha512sum",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
       "454d4423643ce80e2a9ac94fa54ca49f"},
      {"sha3sum224", "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
      {"sha3sum256", "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
      {"sha3sum384",
       "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
      {"sha3sum512",
       "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e39340"
       "57340b4cf408d5a56592f8274eec53f0"},
  };
  for (const auto& [command, digest] : expected) {
    Outcome outcome = Digest(command, "abc\n");
    EXPECT_EQ(outcome.out, std::string(digest) + "\n") << command;
    EXPECT_EQ(outcome.exit_status, 0) << command;
  }
}

// A read that fails leaves the digest unknown, so nothing is printed rather
// than the digest of the bytes read so far.
TEST_F(StdinDigestTest, UnreadableStandardInputPrintsNothing) {
  // A directory can be opened for reading, but read() on it fails with EISDIR, which gives a
  // descriptor that is valid and still unreadable.
  const int directory = open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(directory, 0);
  Outcome from_directory =
      Execute({.program = dir_.LinkProgramOnce("md5sum"), .arguments = {"md5sum"}, .input_fd = directory});
  // Closed only after Execute has returned, since the child takes its standard input from this
  // descriptor.
  close(directory);
  Outcome closed =
      Execute({.program = dir_.LinkProgramOnce("md5sum"), .arguments = {"md5sum"}, .close_input = true});
  // The status stays 0 here, so a caller can tell the failure only by the empty output.
  for (const Outcome& outcome : {from_directory, closed}) {
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
  }
}

TEST_F(StdinDigestTest, InterruptedReadsAreRepeated) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  // A mebibyte is more than a pipe holds by default, so the input takes many reads and
  // interruptions can fall between pieces of data.
  std::string input(1 << 20, 'x');
  input += "\n";
  Outcome outcome = Execute({.program = dir_.LinkProgramOnce("md5sum"),
                             .arguments = {"md5sum"},
                             .input = input,
                             .environment = {std::string("LD_PRELOAD=") + FAULT_SHIM,
                                             "MULTISUM_SHIM_EINTR=1"}});
  // The same input without the preloaded library gives the expected digest.
  Outcome plain = Digest("md5sum", input);
  EXPECT_EQ(outcome.out, plain.out);
  // 32 hexadecimal digits and a line feed. Without this check, two empty outputs would compare
  // equal and pass.
  EXPECT_EQ(outcome.out.size(), 33u);
}

// Megabytes of white space around and inside the data, through a real pipe.
TEST_F(StdinDigestTest, LargeInputWithLongWhiteSpaceRuns) {
  const std::string run(3 << 20, ' ');
  // Only the run between a and b may survive. The "a" is a literal of its own because a
  // hexadecimal escape takes in every hex digit that follows, so "\x80a" would be read as one
  // escape.
  Outcome padded = Digest("sha256sum", run + "\n\xE3\x80\x80" + "a" + run + "b" + run + "\xC2\xA0");
  Outcome bare = Digest("sha256sum", "a" + run + "b");
  EXPECT_EQ(padded.out, bare.out);
  // 64 digits and a line feed, which rules out two equal but empty outputs.
  EXPECT_EQ(padded.out.size(), 65u);
}

}  // namespace
}  // namespace multisum::test
