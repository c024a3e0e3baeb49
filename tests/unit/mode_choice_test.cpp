// The mode a command line chooses from the option table, and the exact
// messages of those whose options do not fit it.
#include "cli/mode_choice.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/option_table.hpp"
#include "cli/options.hpp"
#include "support/case_names.hpp"

namespace multisum::cli {
namespace {

struct ChoiceCase {
  std::vector<std::string> arguments;
  Mode mode;            // looked at only when nothing is refused
  std::string message;  // empty: nothing refused
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.arguments);
}

class ModeChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

// Operands left or none decide between the two digests.
TEST_P(ModeChoiceTest, ChoosesTheModeOrRefusesByTheNameGiven) {
  const ChoiceCase& c = GetParam();
  const CommandLine line = ParseCommandLine(c.arguments);
  ASSERT_EQ(line.outcome, ParseOutcome::kRun) << line.message;
  const ModeChoice choice = ChooseMode(line, !line.operands.empty());
  EXPECT_EQ(choice.refusal.value_or(""), c.message);
  if (!choice.refusal) {
    EXPECT_EQ(choice.mode, c.mode);
  }
}

constexpr Mode kFiles = Mode::kFileDigest;
constexpr Mode kInput = Mode::kStandardInputDigest;
constexpr Mode kVerify = Mode::kVerification;
constexpr Mode kExpect = Mode::kExpectedDigest;

INSTANTIATE_TEST_SUITE_P(
    Options, ModeChoiceTest,
    ::testing::Values(
        // Options of checks: the options that choose the modes they serve.
        ChoiceCase{{"-quiet", "f"}, kFiles,
                   "multisum: -quiet is meaningful only with -check, -expect or -audit"},
        ChoiceCase{{"--status"}, kInput,
                   "multisum: -status is meaningful only with -check, -expect, -audit or -update"},
        ChoiceCase{{"-strict", "f"}, kFiles,
                   "multisum: -strict is meaningful only with -check or -audit"},
        ChoiceCase{{"-ignore-missing"}, kInput,
                   "multisum: -ignore-missing is meaningful only with -check or -audit"},
        ChoiceCase{{"-w"}, kInput, "multisum: -w is meaningful only with -check or -audit"},
        ChoiceCase{{"-update", "L", "-quiet"}, Mode::kUpdate,
                   "multisum: -quiet is meaningful only with -check, -expect or -audit"},
        ChoiceCase{{"-merge", "-quiet"}, Mode::kMerge,
                   "multisum: -quiet is meaningful only with -check, -expect or -audit"},
        ChoiceCase{{"-update", "L", "-trust"}, Mode::kUpdate,
                   "multisum: -trust is meaningful only with -audit"},
        ChoiceCase{{"-scrub", "5", "f"}, kFiles, "multisum: -scrub is meaningful only with -audit"},
        ChoiceCase{{"-audit", "L", "-accept-corrupt"}, Mode::kAudit,
                   "multisum: -accept-corrupt is meaningful only with -update"},
        ChoiceCase{{"-state"}, kInput,
                   "multisum: -state is meaningful only with -audit or -update"},
        // The one file's check has no lines to be improper, nor a list to miss.
        ChoiceCase{{"-expect", "D", "-strict", "f"}, kExpect,
                   "multisum: -strict is meaningful only with -check or -audit"},
        // Options of the digests: what the mode chosen does instead.
        ChoiceCase{{"-c", "-tag"}, kVerify,
                   "multisum: -tag is meaningless when verifying checksums"},
        ChoiceCase{{"-c", "-b"}, kVerify, "multisum: -b is meaningless when verifying checksums"},
        ChoiceCase{{"-c", "--binary"}, kVerify,
                   "multisum: -binary is meaningless when verifying checksums"},
        ChoiceCase{{"-c", "-text"}, kVerify,
                   "multisum: -text is meaningless when verifying checksums"},
        ChoiceCase{{"-c", "-r", "SUMS"}, kVerify,
                   "multisum: -r is meaningless when verifying checksums"},
        ChoiceCase{{"-recursive", "--check"}, kVerify,
                   "multisum: -recursive is meaningless when verifying checksums"},
        ChoiceCase{{"-r=1", "-c=T"}, kVerify,
                   "multisum: -r is meaningless when verifying checksums"},
        ChoiceCase{{"-expect", "D", "-tag", "f"}, kExpect,
                   "multisum: -tag is meaningless when checking a file against a digest"},
        ChoiceCase{{"-audit", "L", "-tag"}, Mode::kAudit,
                   "multisum: -tag is meaningless when auditing a checksum list"},
        ChoiceCase{{"-merge", "-tag"}, Mode::kMerge,
                   "multisum: -tag is meaningless when merging checksum lists"},
        ChoiceCase{{"-merge", "-progress"}, Mode::kMerge,
                   "multisum: -progress is meaningless when merging checksum lists"},
        ChoiceCase{{"-c", "-files-from", "NAMES"}, kVerify,
                   "multisum: -files-from is meaningless when verifying checksums"},
        ChoiceCase{{"-merge", "-files-from=-"}, Mode::kMerge,
                   "multisum: -files-from is meaningless when merging checksum lists"},
        ChoiceCase{{"-c", "-r", "-exclude", "x"}, kVerify,
                   "multisum: -exclude is meaningless when verifying checksums"},
        // An option set back to false is not in effect.
        ChoiceCase{{"-quiet", "-quiet=false", "f"}, kFiles, ""},
        ChoiceCase{{"-c", "-tag=0"}, kVerify, ""},
        ChoiceCase{{"-c", "-c=false", "-merge"}, Mode::kMerge, ""},
        // Each option where it serves.
        ChoiceCase{{"-tag", "-b", "-t", "-z", "-r", "f"}, kFiles, ""},
        ChoiceCase{{"-tag", "-binary", "-text", "-zero"}, kInput, ""},
        ChoiceCase{{"-c", "-quiet", "-status", "-strict", "-ignore-missing", "-w", "-z"}, kVerify,
                   ""},
        ChoiceCase{{"-expect", "D", "-quiet", "-status", "-l", "256", "-j", "2", "f"}, kExpect, ""},
        ChoiceCase{{"-merge", "-z", "-jobs", "2"}, Mode::kMerge, ""},
        ChoiceCase{{"-audit", "L", "-quiet", "-status", "-strict", "-ignore-missing", "-w", "-z",
                    "-r", "-jobs", "2", "-state", "-trust", "-scrub", "1"},
                   Mode::kAudit, ""},
        ChoiceCase{{"-update", "L", "-status", "-tag", "-b", "-t", "-z", "-r", "-state",
                    "-accept-corrupt", "."},
                   Mode::kUpdate, ""},
        ChoiceCase{{"-audit", "L", "-r", "-exclude", "x", "-files-from", "N"}, Mode::kAudit, ""},
        ChoiceCase{{"-update", "L", "-r", "-exclude", "x", "-files-from", "N"}, Mode::kUpdate, ""},
        ChoiceCase{{"-r", "-exclude", "a", "-exclude=b/", "-files-from", "-", "-z"}, kFiles, ""},
        // A names file gives names to digest, even without operands; an
        // update needs names, or it would drop every line.
        ChoiceCase{{"-files-from", "NAMES"}, kFiles, ""},
        ChoiceCase{{"-update", "L"}, Mode::kUpdate,
                   "multisum: -update without an operand or -files-from would empty the list"},
        ChoiceCase{{"-update=L", "-tag"}, Mode::kUpdate,
                   "multisum: -update without an operand or -files-from would empty the list"},
        ChoiceCase{{"-update", "L", "-files-from", "N"}, Mode::kUpdate, ""},
        ChoiceCase{{"-audit", "L"}, Mode::kAudit, ""},
        // -exclude steers a walk, so it needs one; an option outside the mode
        // is told first.
        ChoiceCase{{"-exclude", "*.tmp", "f"}, kFiles,
                   "multisum: -exclude is meaningful only with -recursive"},
        ChoiceCase{{"-exclude", "*.tmp", "-quiet", "f"}, kFiles,
                   "multisum: -quiet is meaningful only with -check, -expect or -audit"},
        // Two options that choose a mode: one message, whatever else is wrong,
        // the names as given, in the order of the table.
        ChoiceCase{{"-c", "-merge"}, kVerify, "multisum: -c and -merge cannot be given together"},
        ChoiceCase{{"-merge", "--check", "-tag"}, kVerify,
                   "multisum: -check and -merge cannot be given together"},
        ChoiceCase{{"-update", "L", "-audit", "L"}, Mode::kAudit,
                   "multisum: -audit and -update cannot be given together"},
        ChoiceCase{{"-audit=L", "-c"}, Mode::kAudit,
                   "multisum: -audit and -c cannot be given together"},
        ChoiceCase{{"-c", "-expect", "D", "f"}, kVerify,
                   "multisum: -c and -expect cannot be given together"},
        ChoiceCase{{"-update", "L", "-merge", "-c"}, kVerify,
                   "multisum: -c and -merge cannot be given together"},
        // An empty value for -install asks for nothing.
        ChoiceCase{{"-install=", "f"}, kFiles, ""},
        ChoiceCase{{"-install=", "-quiet"}, kInput,
                   "multisum: -quiet is meaningful only with -check, -expect or -audit"},
        // The version, the author notice and the installer take over from
        // everything else, in that order.
        ChoiceCase{{"-author", "-quiet", "-tag", "-b", "-w"}, Mode::kAuthor, ""},
        ChoiceCase{{"-version", "-c", "-merge", "-install", "d"}, Mode::kVersion, ""},
        ChoiceCase{{"-install", "d", "-author"}, Mode::kAuthor, ""},
        ChoiceCase{{"-install", "d", "-c", "-audit", "L"}, Mode::kInstall, ""},
        ChoiceCase{{"-author=false", "-install=d"}, Mode::kInstall, ""}),
    test::NameByArguments(&ChoiceCase::arguments));

// The command line in effect for the options of ROWS alone, by their first
// names.
CommandLine InEffect(const std::vector<std::size_t>& rows) {
  CommandLine line;
  line.given_as.resize(OptionTable().size());
  for (std::size_t row : rows) line.given_as[row] = std::string(OptionTable()[row].names[0]);
  return line;
}

// Whatever option stands in whatever mode, the refusal names the options
// or the mode it is about, never nothing; an option that a row needs is one
// of the table.
TEST(OptionTable, EveryRefusalSaysWhereTheOptionServes) {
  const auto table = OptionTable();
  struct Context {
    std::vector<std::size_t> rows;  // the option that selects the mode, if any
    bool operands_left;
  };
  std::vector<Context> contexts = {{{}, true}, {{}, false}};
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (table[row].selects) contexts.push_back({{row}, true});
  }
  for (const Context& context : contexts) {
    for (std::size_t row = 0; row < table.size(); ++row) {
      if (table[row].selects || table[row].help) continue;
      std::vector<std::size_t> rows = context.rows;
      rows.push_back(row);
      const ModeChoice choice = ChooseMode(InEffect(rows), context.operands_left);
      if (!choice.refusal) continue;
      EXPECT_FALSE(choice.refusal->ends_with(" ")) << *choice.refusal;
      EXPECT_TRUE(choice.refusal->starts_with("multisum: -" + std::string(table[row].names[0])))
          << *choice.refusal;
    }
  }
  for (const OptionRow& row : table) {
    if (!row.needs.empty()) {
      EXPECT_TRUE(FindOption(row.needs)) << row.names[0];
    }
  }
}

}  // namespace
}  // namespace multisum::cli
