// The command lines that scripts run, as one table through the real
// executable: verification from standard input, the one-space form, the
// marks of -b and -t, NUL-ended lines with -z, warnings with line numbers,
// the system's reasons, lines that name a file other than they seem to
// (a NUL, a carriage return), the blanks other tools write, and every
// option refused in a mode where it means nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/options.hpp"
#include "reference/whole_buffer.hpp"
#include "support/case_names.hpp"
#include "support/checksums.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

std::string Sha(const std::string& content) { return digest::StrHash("sha256sum", content); }

std::string Nul(std::string text) {
  for (char& c : text) {
    if (c == '|') c = '\0';
  }
  return text;
}

struct ScriptCase {
  std::string what;
  Files files;                      // fixture files beside a ("abc") and "b c" ("two words")
  std::string command;              // the link the program is run through
  Names arguments;
  std::optional<std::string> input;  // standard input; none: /dev/null
  std::string out;
  int status;
  std::optional<std::string> err;  // checked when given; for status 2 the message before the usage
};

void PrintTo(const ScriptCase& c, std::ostream* os) {
  *os << c.what << ": " << c.command << " " << ::testing::PrintToString(c.arguments);
}

const std::string kA = Sha("abc");
const std::string kB = Sha("two words");

std::vector<ScriptCase> Cases() {
  const std::string list = kA + "  a\n" + kB + "  b c\n";
  return {
      // Verification reads standard input for the operand "-".
      {"-c -", {}, "sha256sum", {"-c", "-"}, list, "a: OK\nb c: OK\n", 0, ""},
      {"-c --status -", {}, "sha256sum", {"-c", "--status", "-"}, list, "", 0, ""},
      {"-c --status - with a mismatch", {}, "sha256sum", {"-c", "--status", "-"},
       kB + "  a\n", "", 1, ""},
      {"-c --strict - with an improper line", {}, "sha256sum", {"-c", "--strict", "-"},
       list + "junk\n", "a: OK\nb c: OK\n", 1,
       "sha256sum: WARNING: 1 line is improperly formatted\n"},
      {"-c -w - names the line", {}, "sha256sum", {"-c", "-w", "-"},
       kA + "  a\njunk\n\n" + kB + "  b c\nmore junk\n", "a: OK\nb c: OK\n", 0,
       "sha256sum: standard input: 2: improperly formatted checksum line\n"
       "sha256sum: standard input: 5: improperly formatted checksum line\n"
       "sha256sum: WARNING: 2 lines are improperly formatted\n"},
      {"-warn with a list file", {{"SUMS", "junk\n" + list}}, "sha256sum", {"--warn", "-c", "SUMS"},
       std::nullopt, "a: OK\nb c: OK\n", 0,
       "sha256sum: SUMS: 1: improperly formatted checksum line\n"
       "sha256sum: WARNING: 1 line is improperly formatted\n"},
      {"a list named - stays reachable as ./-", {{"-", kA + "  a\n"}}, "sha256sum",
       {"-c", "./-"}, "not read", "a: OK\n", 0, ""},
      {"standard input and a list", {{"SUMS", kB + "  b c\n"}}, "sha256sum",
       {"-c", "SUMS", "-"}, kA + "  a\n", "a: OK\nb c: OK\n", 0, ""},
      {"in the digest mode - is a file", {{"-", "dash"}}, "sha256sum", {"-"}, "not read",
       Sha("dash") + "  -\n", 0, ""},
      // One space between digest and name, and the binary mark after it.
      {"one space", {}, "sha256sum", {"-c", "-strict", "-"}, kA + " a\n" + kB + " *b c\n",
       "a: OK\nb c: OK\n", 0, ""},
      // -b and -t write the plain line with and without the binary mark.
      {"-b", {}, "sha256sum", {"-b", "a", "b c"}, std::nullopt,
       kA + " *a\n" + kB + " *b c\n", 0, ""},
      {"--binary", {}, "sha256sum", {"--binary", "a"}, std::nullopt, kA + " *a\n", 0, ""},
      {"-t", {}, "sha256sum", {"-t", "a"}, std::nullopt, kA + "  a\n", 0, ""},
      {"-text", {}, "sha256sum", {"-text", "a"}, std::nullopt, kA + "  a\n", 0, ""},
      {"-b on standard input", {}, "sha256sum", {"-b"}, "abc\n", kA + "\n", 0, ""},
      // -z ends every line with NUL and escapes nothing.
      {"-z", {}, "sha256sum", {"-z", "a", "b c"}, std::nullopt, Nul(kA + "  a|" + kB + "  b c|"), 0,
       ""},
      {"-z -tag keeps line ends in names", {{"new\nline", "nl"}}, "sha256sum",
       {"-zero", "-tag", "new\nline"}, std::nullopt, Nul("SHA256 (new\nline) = " + Sha("nl") + "|"),
       0, ""},
      {"-z on standard input", {}, "sha256sum", {"-z"}, "abc", Nul(kA + "|"), 0, ""},
      {"-z -tag on standard input", {}, "sha256sum", {"-z", "-tag"}, "abc",
       Nul("SHA256 (-) = " + kA + "|"), 0, ""},
      {"-tag names standard input -", {}, "md5sum", {"-tag"}, "abc", "MD5 (-) = " + Md5("abc") + "\n",
       0, ""},
      {"-c -z reads NUL-ended lists", {{"new\nline", "nl"}, {"r\r", "cr"}}, "sha256sum",
       {"-c", "-z", "-"}, Nul(kA + "  a|SHA256 (new\nline) = " + Sha("nl") + "|" + Sha("cr") + "  r\r|"),
       "a: OK\n\\new\\nline: OK\n\\r\\r: OK\n", 0, ""},
      // The system's reason for a listed file or a list that cannot be read.
      {"reason for a missing file", {}, "sha256sum", {"-c", "-"}, kA + "  gone\n" + kA + "  a\n",
       "gone: FAILED open or read\na: OK\n", 1,
       "sha256sum: gone: No such file or directory\n"
       "sha256sum: WARNING: 1 listed file could not be read\n"},
      {"no reason under -status", {}, "sha256sum", {"-c", "-status", "-"}, kA + "  gone\n", "", 1,
       ""},
      {"no reason for a missing file under -ignore-missing", {}, "sha256sum",
       {"-c", "-ignore-missing", "-"}, kA + "  gone\n" + kA + "  a\n", "a: OK\n", 0, ""},
      {"reason for a plain list name", {}, "sha256sum", {"-c", "NOPE", "-"}, kA + "  a\n",
       "a: OK\n", 1, "sha256sum: NOPE: No such file or directory\n"},
      {"a pattern that matches no list", {}, "sha256sum", {"-c", "NO*"}, std::nullopt, "", 1,
       "sha256sum: NO*: no such checksum list\n"},
      // A NUL in a line makes it improper instead of cutting the name.
      {"NUL in a name", {}, "sha256sum", {"-c", "-"}, Nul(kA + "  a|evil\n"), "", 1,
       "sha256sum: standard input: no properly formatted checksum lines found\n"},
      {"NUL in a tagged name", {}, "sha256sum", {"-c", "-"},
       Nul("SHA256 (a|evil) = " + kA + "\n" + kB + "  b c\n"), "b c: OK\n", 0,
       "sha256sum: WARNING: 1 line is improperly formatted\n"},
      // A carriage return belongs to the name unless the first line ends in CR LF.
      {"CR in a name", {{"r", "plain r"}, {"r\r", "cr"}}, "sha256sum", {"-c", "-"},
       kA + "  a\n" + Sha("cr") + "  r\r\n", "a: OK\n\\r\\r: OK\n", 0, ""},
      {"CR LF list", {}, "sha256sum", {"-c", "-"}, kA + "  a\r\n" + kB + "  b c\r\n",
       "a: OK\nb c: OK\n", 0, ""},
      // The first line's end decides, however long that line is.
      {"CR LF list whose first line is too long", {}, "sha256sum", {"-c", "-"},
       std::string(200'000, 'x') + "\r\n" + kA + "  a\r\n", "a: OK\n", 0,
       "sha256sum: WARNING: 1 line is improperly formatted\n"},
      // Blanks that other tools write.
      {"blanks before the digest, tab after it", {}, "sha256sum", {"-c", "-strict", "-"},
       " \t" + kA + "\ta\n", "a: OK\n", 0, ""},
      {"padded tags and blanks around =", {}, "md5sum", {"-c", "-strict", "-"},
       "MD5   (a) = " + Md5("abc") + "\nMD5 (b c)\t=\t" + Md5("two words") + "\n",
       "a: OK\nb c: OK\n", 0, ""},
      // Options meaningless in the mode chosen: a bad command line.
      {"-quiet without -c", {}, "sha256sum", {"-quiet", "a"}, std::nullopt, "", 2,
       "sha256sum: -quiet is meaningful only with -check, -expect or -audit"},
      {"--status without -c", {}, "sha256sum", {"--status"}, "abc", "", 2,
       "sha256sum: -status is meaningful only with -check, -expect, -audit or -update"},
      {"-strict without -c", {}, "sha256sum", {"-strict", "a"}, std::nullopt, "", 2,
       "sha256sum: -strict is meaningful only with -check or -audit"},
      {"-ignore-missing without -c", {}, "sha256sum", {"-ignore-missing", "a"}, std::nullopt, "", 2,
       "sha256sum: -ignore-missing is meaningful only with -check or -audit"},
      {"-w without -c", {}, "sha256sum", {"-w", "a"}, std::nullopt, "", 2,
       "sha256sum: -w is meaningful only with -check or -audit"},
      {"-tag with -c", {}, "sha256sum", {"-c", "-tag", "-"}, list, "", 2,
       "sha256sum: -tag is meaningless when verifying checksums"},
      {"-b with -c", {}, "sha256sum", {"-b", "-c", "-"}, list, "", 2,
       "sha256sum: -b is meaningless when verifying checksums"},
      {"-text with -c", {}, "sha256sum", {"-c", "--text", "-"}, list, "", 2,
       "sha256sum: -text is meaningless when verifying checksums"},
  };
}

class ScriptCommandLine : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptCommandLine, GivesTheExpectedOutputAndStatus) {
  const ScriptCase& c = GetParam();
  TempDir dir;
  dir.MakeDirectory("fx");
  dir.WriteFile("fx/a", "abc");
  dir.WriteFile("fx/b c", "two words");
  for (const auto& [name, content] : c.files) dir.WriteFile("fx/" + name, content);
  Names arguments{c.command};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const Outcome outcome = Execute({.program = dir.LinkProgram(c.command),
                                   .arguments = arguments,
                                   .input = c.input,
                                   .directory = dir / "fx"});
  EXPECT_EQ(outcome.out, c.out);
  EXPECT_EQ(outcome.exit_status, c.status);
  if (!c.err) return;
  if (c.status == 2) {
    // The message, then the usage text, as for every bad command line.
    std::string usage;
    for (const std::string& line : cli::UsageLines(c.command)) usage += line;
    EXPECT_EQ(outcome.err, *c.err + "\n" + usage);
  } else {
    EXPECT_EQ(outcome.err, *c.err);
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCommandLine, ::testing::ValuesIn(Cases()),
                         NameByTitle(&ScriptCase::what));

}  // namespace
}  // namespace multisum::test
