// -expect DIGEST FILE: one file against a given digest, in each shape a
// digest is given in, answered by a line and the status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/checksums.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

// SHA-256 of "abc" in each shape, and its base64 (Python's base64 module).
const std::string kHex = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kBase64 = "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";

class ExpectTest : public ::testing::Test {
 protected:
  ExpectTest() {
    dir_.WriteFile("abc", "abc");
    dir_.WriteFile("other", "abd");
  }

  Outcome Run(const Names& arguments, std::optional<std::string> input = std::nullopt) const {
    return Execute({.program = dir_.LinkProgramOnce(arguments.front()),
                    .arguments = arguments,
                    .input = std::move(input),
                    .directory = dir_.path()});
  }

  TempDir dir_;
};

TEST_F(ExpectTest, EachShapeOfTheDigestTellsTheFileApart) {
  const struct {
    Names arguments;
    std::string out;
    int status;
  } kCases[] = {
      {{"sha256sum", "-expect", kHex, "abc"}, "abc: OK\n", 0},
      {{"sha256sum", "-expect", Upper(kHex), "abc"}, "abc: OK\n", 0},
      {{"sha256sum", "-expect", kBase64, "abc"}, "abc: OK\n", 0},
      {{"sha256sum", "-expect", "sha256-" + kBase64, "abc"}, "abc: OK\n", 0},
      // Without a command, an integrity string names the algorithm.
      {{"multisum", "-expect", "sha256-" + kBase64, "abc"}, "abc: OK\n", 0},
      {{"sha256sum", "-expect", kHex, "other"}, "other: FAILED\n", 1},
      {{"sha256sum", "-expect", kBase64, "other"}, "other: FAILED\n", 1},
      {{"crc32csum", "-expect", "4waSgw==", "nine"}, "nine: OK\n", 0},
      {{"crc32csum", "-expect", "E3069283", "nine"}, "nine: OK\n", 0},
      // Standard input, trimmed as the file digest takes "-".
      {{"sha256sum", "-expect", kHex, "-"}, "-: OK\n", 0},
      {{"sha256sum", "-quiet", "-expect", kHex, "abc"}, "", 0},
      {{"sha256sum", "-status", "-expect", kHex, "other"}, "", 1},
  };
  dir_.WriteFile("nine", "123456789");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments[2] + " " + c.arguments.back());
    const Outcome outcome = Run(c.arguments, " abc\n");
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, c.status);
  }
}

TEST_F(ExpectTest, AFileThatCannotBeReadFails) {
  const Outcome outcome = Run({"sha256sum", "-expect", kHex, "missing"});
  EXPECT_EQ(outcome.out, "missing: FAILED open or read\n");
  EXPECT_EQ(outcome.err, "sha256sum: missing: No such file or directory\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

// A digest of the wrong length or algorithm, or the wrong number of files,
// is a malformed command line: a mistake, not a mismatch.
TEST_F(ExpectTest, DigestsOfAnotherShapeOrAlgorithmAreRefused) {
  const struct {
    Names arguments;
    std::string message;
  } kCases[] = {
      {{"sha256sum", "-expect", kHex.substr(2), "abc"},
       "sha256sum: -expect \"" + kHex.substr(2) +
           "\" is no SHA-256 digest: 64 hexadecimal digits, 44 characters of base64 or "
           "sha256-BASE64\n"},
      {{"sha256sum", "-expect", kHex + "00", "abc"}, "sha256sum: -expect \"" + kHex +
                                                          "00\" is no SHA-256 digest"},
      {{"sha256sum", "-expect", kBase64.substr(1), "abc"}, "sha256sum: -expect \""},
      {{"sha512sum", "-expect", kHex, "abc"}, "sha512sum: -expect \"" + kHex +
                                                   "\" is no SHA-512 digest"},
      {{"crc32csum", "-expect", "e30692", "abc"},
       "crc32csum: -expect \"e30692\" is no CRC32C digest: 8 hexadecimal digits, 8 characters "
       "of base64\n"},
      {{"sha512sum", "-expect", "sha256-" + kBase64, "abc"},
       "sha512sum: -expect \"sha256-" + kBase64 +
           "\" is a digest of another algorithm than SHA-512\n"},
      {{"multisum", "-expect", kHex, "abc"},
       "multisum: -expect \"" + kHex + "\" names no algorithm: give a command, or sha256-BASE64\n"},
      {{"sha256sum", "-expect", kHex, "abc", "other"}, "sha256sum: -expect takes one FILE operand\n"},
      {{"sha256sum", "-expect", kHex}, "sha256sum: -expect takes one FILE operand\n"},
      {{"sha256sum", "-c", "-expect", kHex, "abc"},
       "sha256sum: -c and -expect cannot be given together\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with(c.message)) << outcome.err.substr(0, 200);
    EXPECT_EQ(outcome.exit_status, 2);
  }
}

// The script line that checks one file through -c works as it always has.
TEST_F(ExpectTest, TheScriptLineThroughCheckStillWorks) {
  const Outcome outcome = Run({"sha256sum", "-c"}, kHex + "  abc\n");
  EXPECT_EQ(outcome.out, "abc: OK\n");
  EXPECT_EQ(outcome.exit_status, 0);
}

}  // namespace
}  // namespace multisum::test
