// -base64: digests written in base64 in every line form, as object stores
// give their CRCs, and read back from tagged lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

class Base64Test : public ::testing::Test {
 protected:
  Base64Test() {
    dir_.WriteFile("check", "123456789");
    dir_.WriteFile("empty", "");
  }

  Outcome Run(const Names& arguments, std::optional<std::string> input = std::nullopt) const {
    return Execute({.program = dir_.LinkProgramOnce(arguments.front()),
                    .arguments = arguments,
                    .input = std::move(input),
                    .directory = dir_.path()});
  }

  TempDir dir_;
};

// The CRCs' check values as an object store shows them: the big-endian
// bytes in base64 (CRC32C e3069283, CRC64NVME ae8b14860a799888).
TEST_F(Base64Test, WritesEveryLineFormInBase64) {
  const struct {
    Names arguments;
    std::string out;
  } kCases[] = {
      {{"crc32csum", "-base64", "check", "empty"}, "4waSgw==  check\nAAAAAA==  empty\n"},
      {{"crc64nvmesum", "-base64", "check"}, "rosUhgp5mIg=  check\n"},
      {{"crc32csum", "-base64", "-tag", "check"}, "CRC32C (check) = 4waSgw==\n"},
      {{"crc32csum", "-base64", "-b", "check"}, "4waSgw== *check\n"},
      {{"crc32csum", "-base64", "-z", "check"}, std::string("4waSgw==  check\0", 16)},
      {{"xxh3sum", "-base64", "check"}, "XXH3 (check) = ctyxi2ehff8=\n"},
      {{"sha256sum", "-base64", "-tag", "empty"},
       "SHA256 (empty) = 47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.arguments.front() + " " + c.arguments[2]);
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.exit_status, 0);
  }
  // Standard input: the digest alone, or tagged as "-".
  EXPECT_EQ(Run({"crc32csum", "-base64"}, "123456789").out, "4waSgw==\n");
  EXPECT_EQ(Run({"crc32csum", "-base64", "-tag"}, "123456789").out, "CRC32C (-) = 4waSgw==\n");
}

// A tagged list in base64 verifies under its command and under multisum,
// and a changed file fails.
TEST_F(Base64Test, TaggedBase64ListsVerify) {
  const Outcome made = Run({"sha256sum", "-base64", "-tag", "check", "empty"});
  ASSERT_EQ(made.exit_status, 0);
  dir_.WriteFile("SUMS", made.out);
  for (const char* command : {"sha256sum", "multisum"}) {
    const Outcome outcome = Run({command, "-c", "SUMS"});
    EXPECT_EQ(outcome.out, "check: OK\nempty: OK\n") << command;
    EXPECT_EQ(outcome.exit_status, 0) << command;
  }
  dir_.WriteFile("check", "1234567890");
  const Outcome failed = Run({"multisum", "-c", "SUMS"});
  EXPECT_EQ(failed.out, "check: FAILED\nempty: OK\n");
  EXPECT_EQ(failed.exit_status, 1);
}

// Plain lines in base64 are written when asked, but no length tells their
// digest from a hexadecimal one, so no list is read in that form.
TEST_F(Base64Test, PlainBase64LinesAreNotRead) {
  dir_.WriteFile("SUMS", Run({"crc64nvmesum", "-base64", "check"}).out);
  const Outcome outcome = Run({"crc64nvmesum", "-c", "SUMS"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "crc64nvmesum: SUMS: no properly formatted checksum lines found\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

// An update adds its lines in base64, in the list's own form.
TEST_F(Base64Test, UpdateAddsBase64Lines) {
  dir_.WriteFile("SUMS", Run({"crc32csum", "-tag", "empty"}).out);
  const Outcome outcome = Run({"crc32csum", "-base64", "-update", "SUMS", "check", "empty"});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), "CRC32C (check) = 4waSgw==\nCRC32C (empty) = 00000000\n");
  EXPECT_EQ(Run({"crc32csum", "-c", "SUMS"}).out, "check: OK\nempty: OK\n");
}

// An update never adds plain lines in base64, which would break the list
// for the next update and every check: refused by the command line where
// it asks for plain lines, and before anything is written where the list's
// form (or the command's, for a new list) would make them plain.
TEST_F(Base64Test, UpdateRefusesPlainLines) {
  const std::string plain = Run({"crc32csum", "empty"}).out;
  const std::string tagged = Run({"crc32csum", "-tag", "empty"}).out;
  const struct {
    std::string list;  // none when empty
    Names options;
    int status;
    std::string message;
  } kCases[] = {
      {plain, {}, 1,
       "crc32csum: SUMS: the lines added would be plain, and plain lines in base64 do not read "
       "back; give -tag\n"},
      {"", {}, 1,
       "crc32csum: SUMS: the lines added would be plain, and plain lines in base64 do not read "
       "back; give -tag\n"},
      {tagged, {"-b"}, 2,
       "crc32csum: -base64 with -update needs tagged lines, as plain lines in base64 do not read "
       "back; give -tag\n"},
      {plain, {"-text"}, 2,
       "crc32csum: -base64 with -update needs tagged lines, as plain lines in base64 do not read "
       "back; give -tag\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.list + ::testing::PrintToString(c.options));
    std::filesystem::remove(dir_ / "SUMS");
    if (!c.list.empty()) dir_.WriteFile("SUMS", c.list);
    Names arguments{"crc32csum", "-base64", "-update", "SUMS"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.insert(arguments.end(), {"check", "empty"});
    const Outcome outcome = Run(arguments);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with(c.message)) << outcome.err.substr(0, 300);
    EXPECT_EQ(outcome.exit_status, c.status);
    if (c.list.empty()) {
      EXPECT_FALSE(std::filesystem::exists(dir_ / "SUMS"));
    } else {
      EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), c.list);
    }
  }
}

// Asked for tagged lines, an update adds them to a plain list too, and the
// list verifies whole.
TEST_F(Base64Test, UpdateAddsTaggedLinesToAPlainList) {
  dir_.WriteFile("SUMS", Run({"crc32csum", "empty"}).out);
  const Outcome outcome =
      Run({"crc32csum", "-base64", "-tag", "-b", "-update", "SUMS", "check", "empty"});
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), "CRC32C (check) = 4waSgw==\n00000000  empty\n");
  EXPECT_EQ(Run({"crc32csum", "-c", "SUMS"}).out, "check: OK\nempty: OK\n");
}

TEST_F(Base64Test, IsRefusedWhenVerifying) {
  const Outcome outcome = Run({"sha256sum", "-base64", "-c", "SUMS"});
  EXPECT_TRUE(outcome.err.starts_with(
      "sha256sum: -base64 is meaningless when verifying checksums\n"))
      << outcome.err;
  EXPECT_EQ(outcome.exit_status, 2);
}

}  // namespace
}  // namespace multisum::test
