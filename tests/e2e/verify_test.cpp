// The verification mode and the tagged form through the real executable:
// lists in every form that checksum tools write, changed and missing files,
// unreadable lists, and the options that shape the report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "digest/digest_table.hpp"
#include "reference/whole_buffer.hpp"
#include "support/checksums.hpp"
#include "support/fault_shim.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

using digest::StrHash;

// File names that need escaping in a list, beside plain ones.
const std::string kBackslash = "back\\slash";
const std::string kNewline = "new\nline";
// An operand is a pattern, where a backslash escapes the next byte.
const std::string kBackslashOperand = "back\\\\slash";

class VerifyTest : public ::testing::Test {
 protected:
  VerifyTest() {
    dir_.MakeDirectory("fx");
    File("a", "abc");
    File("b c", "two words\n");
    File(kBackslash, "backslash");
    File(kNewline, "newline");
  }

  void File(const std::string& name, const std::string& content) const {
    dir_.WriteFile("fx/" + name, content);
  }

  // Runs COMMAND (a link named so, or "multisum") with ARGUMENTS in the
  // fixture directory.
  Outcome Run(const std::string& command, const Names& arguments,
              std::optional<std::string> input = std::nullopt) const {
    Names all{command};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Execute({.program = dir_.LinkProgramOnce(command),
                    .arguments = all,
                    .input = std::move(input),
                    .directory = dir_ / "fx"});
  }

  static void ExpectPassed(const Outcome& outcome, const std::string& out) {
    EXPECT_EQ(outcome.out, out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
  }

  TempDir dir_;
};

// The OK lines of the four fixture files, in the order of the lists below.
const std::string kAllOk = "a: OK\nb c: OK\n\\back\\\\slash: OK\n\\new\\nline: OK\n";

TEST_F(VerifyTest, ListsWrittenByTheProgramItselfVerifyForEveryCommand) {
  for (const digest::DigestRow& row : digest::HashCommands) {
    const std::string command(row.command);
    SCOPED_TRACE(command);
    const Outcome tagged = Run(command, {"-tag", "a", "b c", kBackslashOperand, kNewline});
    ASSERT_EQ(tagged.exit_status, 0);
    File("TAGGED", tagged.out);
    // The plain form escapes only the name with a line end.
    const Outcome plain = Run(command, {"a", "b c", kBackslashOperand, kNewline});
    File("PLAIN", plain.out);
    ExpectPassed(Run(command, {"-c", "TAGGED"}), kAllOk);
    ExpectPassed(Run(command, {"-c", "PLAIN"}), kAllOk);
    ExpectPassed(Run("multisum", {"-c", "TAGGED"}), kAllOk);
  }
}

// NUL-ended lists carry names with line ends as they are, in both forms,
// and read back with -z; a carriage return at the end of a name stays.
TEST_F(VerifyTest, NulEndedListsRoundTripNamesWithLineEnds) {
  File("cr\r", "carriage return");
  File("\r\nboth\n", "both");
  for (const char* form : {"-t", "-tag", "-b"}) {
    SCOPED_TRACE(form);
    const Outcome written = Run("sha3sum256", {"-z", form, "a", kNewline, "cr\r", "\r\nboth\n"});
    ASSERT_EQ(written.exit_status, 0);
    EXPECT_EQ(written.out.find('\\'), std::string::npos);
    File("SUMS0", written.out);
    ExpectPassed(Run("sha3sum256", {"-c", "-z", "SUMS0"}),
                 "\\\\r\\nboth\\n: OK\na: OK\n\\cr\\r: OK\n\\new\\nline: OK\n");
  }
}

TEST_F(VerifyTest, TaggedFormEscapesOnlyNamesThatNeedIt) {
  const Outcome outcome = Run("sha1sum", {"-tag", "a", kBackslashOperand, kNewline});
  ExpectPassed(outcome, "SHA1 (a) = " + StrHash("sha1sum", "abc") + "\n\\SHA1 (back\\\\slash) = " +
                            StrHash("sha1sum", "backslash") + "\n\\SHA1 (new\\nline) = " +
                            StrHash("sha1sum", "newline") + "\n");
  // Without -tag a backslash alone is written as it is; a line end is
  // escaped, the backslash with it, so that the line stays one line.
  ExpectPassed(Run("sha1sum", {kBackslashOperand}), StrHash("sha1sum", "backslash") + "  " + kBackslash + "\n");
  File("back\\new\nline\r", "both");
  ExpectPassed(Run("sha1sum", {"-b", "back*line?"}),
               std::string(1, '\\').append(StrHash("sha1sum", "both")) +
                   " *back\\\\new\\nline\\r\n");
  // Standard input is named "-" in the tagged form, as the fourth field
  // that scripts read; without -tag it keeps its one digest line.
  ExpectPassed(Run("md5sum", {"-tag"}, " abc\n"), "MD5 (-) = " + Md5("abc") + "\n");
  ExpectPassed(Run("md5sum", {}, " abc\n"), Md5("abc") + "\n");
}

struct ListCase {
  const char* what;
  const char* command;
  std::string list;
};

TEST_F(VerifyTest, ListsInTheCommonFormsVerify) {
  const std::string a = StrHash("sha256sum", "abc"), b = StrHash("sha256sum", "two words\n");
  const std::string s = StrHash("sha256sum", "backslash"), n = StrHash("sha256sum", "newline");
  const std::string m5 = Md5("abc");
  const ListCase cases[] = {
      {"plain, escaped names", "sha256sum",
       a + "  a\n" + b + "  b c\n\\" + s + "  back\\\\slash\n\\" + n + "  new\\nline\n"},
      {"binary marks, upper case", "sha256sum",
       a + " *a\n" + b + " *b c\n\\" + s + " *back\\\\slash\n\\" + n + " *new\\nline\n"},
      {"tagged, escaped names", "sha256sum",
       "SHA256 (a) = " + a + "\nSHA256 (b c) = " + b + "\n\\SHA256 (back\\\\slash) = " + s +
           "\n\\SHA256 (new\\nline) = " + n + "\n"},
      {"bracketed tags with the SHA2 spelling", "sha256sum",
       "SHA2-256(a)= " + a + "\nSHA2-256(b c)= " + b + "\n\\SHA2-256(back\\\\slash)= " + s +
           "\n\\SHA2-256(new\\nline)= " + n + "\n"},
      {"line ends of another system", "sha256sum",
       a + "  a\r\n" + b + "  b c\r\n\\" + s + "  back\\\\slash\r\n\\" + n + "  new\\nline\r\n"},
      {"comments, blank lines, no final line feed", "sha256sum",
       "# made by hand\n\n" + a + "  a\n   \n" + b + "  b c\n#\n\\" + s + "  back\\\\slash\n\\" +
           n + "  new\\nline"},
      {"mixed tags under no command", "multisum",
       "MD5 (a) = " + m5 + "\nSHA256 (b c) = " + b + "\n\\SHA3-512 (back\\\\slash) = " +
           StrHash("sha3sum512", "backslash") + "\n\\SHA1(new\\nline)= " +
           StrHash("sha1sum", "newline") + "\n"},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.what);
    File("SUMS", c.list);
    ExpectPassed(Run(c.command, {"-c", "SUMS"}), kAllOk);
  }
}

TEST_F(VerifyTest, UpperCaseDigestsVerify) {
  std::string digest = Md5("abc");
  for (char& c : digest) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  File("SUMS", digest + "  a\n");
  ExpectPassed(Run("md5sum", {"-c", "SUMS"}), "a: OK\n");
}

TEST_F(VerifyTest, AChangedByteFailsTheFileAndTheStatus) {
  File("SUMS", Md5("abc") + "  a\n" + Md5("two words\n") + "  b c\n");
  File("a", "abd");
  const Outcome outcome = Run("md5sum", {"-c", "SUMS"});
  EXPECT_EQ(outcome.out, "a: FAILED\nb c: OK\n");
  EXPECT_EQ(outcome.err, "md5sum: WARNING: 1 computed checksum did NOT match\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

TEST_F(VerifyTest, MissingFilesAndDirectoriesFailToOpenOrRead) {
  dir_.MakeDirectory("fx/dir");
  const std::string md5 = Md5("abc");
  File("SUMS", md5 + "  gone\n" + md5 + "  dir\n" + md5 + "  a\n");
  const Outcome outcome = Run("md5sum", {"-c", "SUMS"});
  EXPECT_EQ(outcome.out, "gone: FAILED open or read\ndir: FAILED open or read\na: OK\n");
  EXPECT_EQ(outcome.err,
            "md5sum: gone: No such file or directory\nmd5sum: dir: Is a directory\n"
            "md5sum: WARNING: 2 listed files could not be read\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

TEST_F(VerifyTest, ListedNamesAreOpenedAsWrittenNeverAsPatterns) {
  File("*", "star");
  File("SUMS", Md5("star") + "  *\n" + Md5("abc") + "  ./a\n");
  ExpectPassed(Run("md5sum", {"-c", "SUMS"}), "*: OK\n./a: OK\n");
}

TEST_F(VerifyTest, ListsThatCannotBeReadFailWithAMessage) {
  dir_.MakeDirectory("fx/lists");
  const Outcome missing = Run("md5sum", {"-c", "NOPE"});
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(missing.err, "md5sum: NOPE: No such file or directory\n");
  EXPECT_EQ(missing.exit_status, 1);
  const Outcome directory = Run("md5sum", {"-c", "lists"});
  EXPECT_EQ(directory.out, "");
  EXPECT_EQ(directory.err, "md5sum: lists: Is a directory\n");
  EXPECT_EQ(directory.exit_status, 1);
}

TEST_F(VerifyTest, ListOperandsAreExpandedSortedAndEachReported) {
  File("1.sums", Md5("abc") + "  a\n");
  File("2.sums", Md5("abd") + "  a\n");
  const Outcome outcome = Run("md5sum", {"-c", "*.sums", "1.sums"});
  EXPECT_EQ(outcome.out, "a: OK\na: FAILED\n");
  EXPECT_EQ(outcome.err, "md5sum: WARNING: 1 computed checksum did NOT match\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

TEST_F(VerifyTest, ImproperLinesAreCountedAndFailOnlyUnderStrict) {
  const std::string md5 = Md5("abc");
  const std::string list = "garbage\n" + md5 + "  a\nSHA1 (a) = " + StrHash("sha1sum", "abc") +
                           "\n" + std::string(64 * 1024 + 1, 'x') + "\n";
  File("SUMS", list);
  const Outcome lenient = Run("md5sum", {"-c", "SUMS"});
  EXPECT_EQ(lenient.out, "a: OK\n");
  EXPECT_EQ(lenient.err, "md5sum: WARNING: 3 lines are improperly formatted\n");
  EXPECT_EQ(lenient.exit_status, 0);
  const Outcome strict = Run("md5sum", {"-c", "-strict", "SUMS"});
  EXPECT_EQ(strict.out, "a: OK\n");
  EXPECT_EQ(strict.err, lenient.err);
  EXPECT_EQ(strict.exit_status, 1);
}

TEST_F(VerifyTest, AListWithoutAProperLineFails) {
  File("SUMS", "# only a comment\nnot a checksum\n");
  const Outcome outcome = Run("md5sum", {"-c", "SUMS"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "md5sum: SUMS: no properly formatted checksum lines found\n");
  EXPECT_EQ(outcome.exit_status, 1);
  // Untagged lines name no algorithm where no command is selected.
  File("SUMS", Md5("abc") + "  a\n");
  EXPECT_EQ(Run("multisum", {"-c", "SUMS"}).exit_status, 1);
  // A first operand that names a command selects it, as for digests.
  ExpectPassed(Run("multisum", {"-c", "md5sum", "SUMS"}), "a: OK\n");
}

TEST_F(VerifyTest, StandardInputIsTheListWithoutOperands) {
  const Outcome outcome = Run("sha512sum", {"-c"}, StrHash("sha512sum", "abc") + "  a\n" +
                                                       StrHash("sha512sum", "x") + "  b c\n");
  EXPECT_EQ(outcome.out, "a: OK\nb c: FAILED\n");
  EXPECT_EQ(outcome.err, "sha512sum: WARNING: 1 computed checksum did NOT match\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

TEST_F(VerifyTest, QuietStatusAndIgnoreMissingShapeTheReport) {
  const std::string md5 = Md5("abc");
  File("SUMS", md5 + "  a\n" + md5 + "  b c\n" + md5 + "  gone\n");
  const Outcome quiet = Run("md5sum", {"-c", "-quiet", "SUMS"});
  EXPECT_EQ(quiet.out, "b c: FAILED\ngone: FAILED open or read\n");
  EXPECT_EQ(quiet.exit_status, 1);
  const Outcome status = Run("md5sum", {"-c", "-status", "SUMS"});
  EXPECT_EQ(status.out, "");
  EXPECT_EQ(status.err, "");
  EXPECT_EQ(status.exit_status, 1);
  const Outcome ignoring = Run("md5sum", {"-c", "-ignore-missing", "SUMS"});
  EXPECT_EQ(ignoring.out, "a: OK\nb c: FAILED\n");
  EXPECT_EQ(ignoring.err, "md5sum: WARNING: 1 computed checksum did NOT match\n");
  EXPECT_EQ(ignoring.exit_status, 1);
  File("SUMS", md5 + "  a\n" + md5 + "  gone\n");
  ExpectPassed(Run("md5sum", {"-c", "-ignore-missing", "SUMS"}), "a: OK\n");
  ExpectPassed(Run("md5sum", {"-c", "-status", "-ignore-missing", "SUMS"}), "");
  // A list of which no file was there verifies nothing, which is no pass.
  File("SUMS", md5 + "  gone\n");
  const Outcome nothing = Run("md5sum", {"-c", "-ignore-missing", "SUMS"});
  EXPECT_EQ(nothing.out, "");
  EXPECT_EQ(nothing.err, "md5sum: SUMS: no file was verified\n");
  EXPECT_EQ(nothing.exit_status, 1);
}

// The fixtures' bytes differ from one block to the next, four to a piece.
constexpr std::size_t kBlock = 64 * 1024;

// Long files are read in pieces of 256 KiB; sizes around the piece and well
// beyond it.
TEST_F(VerifyTest, LongFilesVerifyWhateverTheirSize) {
  const std::size_t kPiece = 256 * 1024;
  std::string list;
  std::string expected;
  for (std::size_t size : {kPiece - 1, kPiece, kPiece + 1, 2 * kPiece, 13 * kPiece + 5}) {
    const std::string name = "long" + std::to_string(size);
    File(name, Bytes(size, kBlock));
    list += StrHash("sha256sum", Bytes(size, kBlock)) + "  " + name + "\n";
    expected += name + ": OK\n";
  }
  File("SUMS", list);
  ExpectPassed(Run("sha256sum", {"-c", "SUMS"}), expected);
  std::string changed = Bytes(13 * kPiece + 5, kBlock);
  changed.back() = static_cast<char>(changed.back() ^ 1);
  File("long" + std::to_string(13 * kPiece + 5), changed);
  const Outcome outcome = Run("sha256sum", {"-c", "-quiet", "SUMS"});
  EXPECT_EQ(outcome.out, "long" + std::to_string(13 * kPiece + 5) + ": FAILED\n");
  EXPECT_EQ(outcome.exit_status, 1);
}

// The preloaded library fails the third read of every file: a file that
// needs more reads fails to verify, one done in two still verifies; every
// interrupted read is repeated.
TEST_F(VerifyTest, ReadsThatFailOrAreInterruptedPartWay) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  File("long", Bytes(3 * 256 * 1024, kBlock));
  File("SUMS", Md5(Bytes(3 * 256 * 1024, kBlock)) + "  long\n" + Md5("abc") + "  a\n");
  const auto run = [&](const char* setting) {
    return Execute({.program = dir_.LinkProgramOnce("md5sum"),
                    .arguments = {"md5sum", "-c", "SUMS"},
                    .directory = dir_ / "fx",
                    .environment = {"LD_PRELOAD=" FAULT_SHIM, setting}});
  };
  const Outcome failing = run("MULTISUM_SHIM_FAIL_READ=3");
  EXPECT_EQ(failing.out, "long: FAILED open or read\na: OK\n");
  EXPECT_EQ(failing.exit_status, 1);
  ExpectPassed(run("MULTISUM_SHIM_EINTR=1"), "long: OK\na: OK\n");
}

TEST_F(VerifyTest, TheAuthorNoticeComesBeforeVerification) {
  const Outcome author = Run("md5sum", {"-c", "-author", "SUMS"});
  EXPECT_EQ(author.exit_status, 0);
  EXPECT_NE(author.out.find("multisum.example.org"), std::string::npos);
}

}  // namespace
}  // namespace multisum::test
