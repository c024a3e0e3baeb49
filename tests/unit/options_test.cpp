// The option syntax: what each argument list yields, and the exact messages
// of the command lines that are refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "cli/options.hpp"
#include "support/case_names.hpp"

namespace multisum::cli {
namespace {

using Arguments = std::vector<std::string>;

// One row of the accepted command lines: the arguments, then the three results the test compares.
// The rows fill the fields by position, as in RunCase{{"-author"}, true, "", {}}, so a field added
// or moved here shifts the meaning of every row. Options with no field here, such as -quiet, are
// accepted in a row without their values being compared; BooleanOptions checks those.
struct RunCase {
  // The arguments alone, without a program name in front: the empty list is a command line with
  // nothing after the command. The case names are made through a pointer to this member.
  Arguments arguments;
  bool author;
  // An empty text stands both for an option that was not given and for one given an empty value:
  // the rows {} and {"-install="} expect the same "" here.
  std::string install;
  // What is left once the options have ended, in the order given and with nothing altered.
  Arguments operands;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of RunCase; without it a failure would show the raw bytes of the struct. The arguments are
// enough to tell which row failed.
void PrintTo(const RunCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.arguments);
}

// It holds no state; it only ties the row type to the TEST_P body and to the instantiation, both
// of which refer to it by name.
class AcceptedCommandLine : public ::testing::TestWithParam<RunCase> {};

// Runs once for each row. The checks are EXPECTs, so one failing row reports every field that
// differs instead of stopping at the first.
TEST_P(AcceptedCommandLine, YieldsTheOptionValuesAndOperands) {
  const RunCase& c = GetParam();
  CommandLine line = ParseCommandLine(c.arguments);
  EXPECT_EQ(line.outcome, ParseOutcome::kRun);
  // A command line that is accepted must leave no text behind, since the message is what a refused
  // one is reported with.
  EXPECT_EQ(line.message, "");
  EXPECT_EQ(line.author, c.author);
  EXPECT_EQ(line.install, c.install);
  EXPECT_EQ(line.operands, c.operands);
}

// Each row spells out RunCase because Values takes its types from its arguments and a bare braced
// list has none. A row worth tracing is {"-install", "--", "-author"}: "--" is taken as the value
// of -install, so it no longer ends the options, and -author after it is still read as one. The
// result is author true, install "--" and no operands.
INSTANTIATE_TEST_SUITE_P(
    Options, AcceptedCommandLine,
    ::testing::Values(
        RunCase{{}, false, "", {}},
        RunCase{{"a.txt", "b.txt"}, false, "", {"a.txt", "b.txt"}},
        // Arguments shorter than two bytes end the options.
        RunCase{{"-"}, false, "", {"-"}},
        RunCase{{"-", "-author"}, false, "", {"-", "-author"}},
        RunCase{{""}, false, "", {""}},
        RunCase{{"", "-author"}, false, "", {"", "-author"}},
        // The first argument without a leading hyphen ends them too.
        RunCase{{"a.txt", "-author"}, false, "", {"a.txt", "-author"}},
        RunCase{{"-author", "a.txt", "-install", "d"}, true, "", {"a.txt", "-install", "d"}},
        // "--" is dropped and everything after it is an operand.
        RunCase{{"--"}, false, "", {}},
        RunCase{{"--", "-author"}, false, "", {"-author"}},
        RunCase{{"--", "--"}, false, "", {"--"}},
        RunCase{{"-author", "--", "-x"}, true, "", {"-x"}},
        // -author: one or two hyphens, never the next argument as value.
        RunCase{{"-author"}, true, "", {}},
        RunCase{{"--author"}, true, "", {}},
        RunCase{{"-author", "false"}, true, "", {"false"}},
        RunCase{{"-author", "0"}, true, "", {"0"}},
        RunCase{{"-author=1"}, true, "", {}},
        RunCase{{"-author=t"}, true, "", {}},
        RunCase{{"-author=T"}, true, "", {}},
        RunCase{{"-author=TRUE"}, true, "", {}},
        RunCase{{"-author=true"}, true, "", {}},
        RunCase{{"--author=True"}, true, "", {}},
        RunCase{{"-author=0"}, false, "", {}},
        RunCase{{"-author=f"}, false, "", {}},
        RunCase{{"-author=F"}, false, "", {}},
        RunCase{{"-author=FALSE"}, false, "", {}},
        RunCase{{"-author=false"}, false, "", {}},
        RunCase{{"--author=False"}, false, "", {}},
        // A later occurrence overwrites an earlier one.
        RunCase{{"-author", "-author=false"}, false, "", {}},
        RunCase{{"-author=false", "--author"}, true, "", {}},
        // -install: attached with "=", possibly empty, or the next argument
        // whatever it looks like.
        RunCase{{"-install", "dir"}, false, "dir", {}},
        RunCase{{"--install", "dir", "a.txt"}, false, "dir", {"a.txt"}},
        RunCase{{"-install=dir"}, false, "dir", {}},
        RunCase{{"-install=a=b"}, false, "a=b", {}},
        RunCase{{"-install="}, false, "", {}},
        RunCase{{"-install", ""}, false, "", {}},
        RunCase{{"-install", "", "x"}, false, "", {"x"}},
        RunCase{{"-install", "-author"}, false, "-author", {}},
        RunCase{{"-install", "--"}, false, "--", {}},
        RunCase{{"-install", "--", "-author"}, true, "--", {}},
        RunCase{{"-install", "-"}, false, "-", {}},
        RunCase{{"-install", "a", "-install", "b"}, false, "b", {}},
        RunCase{{"-install=a", "--install", "b"}, false, "b", {}},
        RunCase{{"-install", "a", "-install="}, false, "", {}},
        RunCase{{"-install", "d", "-author", "x"}, true, "d", {"x"}},
        // The options of verification are booleans like -author; -c and
        // -check are two names of one option.
        RunCase{{"-c", "SUMS"}, false, "", {"SUMS"}},
        RunCase{{"-quiet", "-status", "-strict", "-ignore-missing", "-tag", "x"}, false, "", {"x"}},
        // Bytes are taken as they come, whatever their encoding.
        RunCase{{"-install=\xff\xfe", "\xc0"}, false, "\xff\xfe", {"\xc0"}}),
    test::NameByArguments(&RunCase::arguments));

// Each boolean option sets its own value and no other; -c and -check set
// the same one, and a later occurrence overwrites an earlier one.
TEST(BooleanOptions, EachNameSetsItsOwnValue) {
  // Each name is paired with the member it must set. Two names of one option carry the same member
  // pointer, and the inner loop relies on that to tell a second name from a different option. A
  // boolean option without a row here is neither set nor checked for being left alone.
  const std::pair<const char*, bool CommandLine::*> kOptions[] = {
      {"c", &CommandLine::check},         {"check", &CommandLine::check},
      {"quiet", &CommandLine::quiet},     {"status", &CommandLine::status},
      {"strict", &CommandLine::strict},   {"ignore-missing", &CommandLine::ignore_missing},
      {"tag", &CommandLine::tag},         {"author", &CommandLine::author},
      {"version", &CommandLine::version}, {"b", &CommandLine::binary},
      {"binary", &CommandLine::binary},   {"t", &CommandLine::text},
      {"text", &CommandLine::text},       {"w", &CommandLine::warn},
      {"warn", &CommandLine::warn},       {"z", &CommandLine::zero},
      {"zero", &CommandLine::zero},
      {"r", &CommandLine::recursive},     {"recursive", &CommandLine::recursive},
  };
  // Every name is tried against every row of the table, so an option that also switched on another
  // one's member would be caught.
  for (const auto& [name, flag] : kOptions) {
    SCOPED_TRACE(name);
    // The word "true" is a separate argument on purpose: a boolean takes a value only after "=",
    // so here it has to come back as an operand. For "quiet" the arguments are {"--quiet",
    // "true"}, giving quiet set and the operands {"true"}.
    const CommandLine line = ParseCommandLine({std::string("--") + name, "true"});
    EXPECT_EQ(line.outcome, ParseOutcome::kRun);
    EXPECT_EQ(line.operands, Arguments{"true"});
    for (const auto& [other, other_flag] : kOptions) {
      // Comparing member pointers gives the expected value. With name "c", the rows "c" and
      // "check" both expect true, as they share CommandLine::check, and the others expect false.
      EXPECT_EQ(line.*other_flag, other_flag == flag) << other;
    }
    // The same name with one hyphen, first switched on and then off with "=F". The result is false
    // only if the later occurrence is applied; a parser that kept the first would leave it true.
    EXPECT_FALSE(ParseCommandLine({std::string("-") + name, std::string("-") + name + "=F"}).*flag);
  }
  // One name switches the option on and the other switches it off, which works only if both write
  // the same member.
  EXPECT_FALSE(ParseCommandLine({"-check", "-c=0"}).check);
  // The opposite direction, with the names swapped, so that neither name and neither value wins by
  // itself: only the position counts.
  EXPECT_TRUE(ParseCommandLine({"-c=false", "-check=T"}).check);
}

// -exclude and -files-from may be given again: every text, in order, the
// next argument taken whatever it looks like.
TEST(RepeatedValues, KeepEveryTextInOrder) {
  // Read from left to right: -exclude takes "b", --exclude=a/ brings its own value, -files-from
  // takes "-r", -files-from= adds an empty text, the last -exclude takes "-", and "x" is the first
  // argument left to be an operand.
  const CommandLine line = ParseCommandLine(
      {"-exclude", "b", "--exclude=a/", "-files-from", "-r", "-files-from=", "-exclude", "-", "x"});
  EXPECT_EQ(line.outcome, ParseOutcome::kRun);
  // The parentheses are needed because the preprocessor splits macro arguments at commas inside
  // braces. The single-element list for the operands below has no comma and does without them.
  EXPECT_EQ(line.exclude, (Arguments{"b", "a/", "-"}));
  // The empty text stays as an entry of its own. Dropping it would hide that the option was given
  // a second time.
  EXPECT_EQ(line.files_from, (Arguments{"-r", ""}));
  // The "-r" was used up as the value of -files-from, so it must not also act as the option of
  // that name.
  EXPECT_FALSE(line.recursive);
  EXPECT_EQ(line.operands, Arguments{"x"});
}

// -jobs is kept as the count it names, parsed once; not given, there is
// none, and a later occurrence overwrites an earlier one.
TEST(JobsOption, KeepsTheCountItNames) {
  // The type has no name because only this table uses it; each row gives the arguments and the
  // count expected from them.
  const struct {
    Arguments arguments;
    // Optional, so that a missing option and a count of 0 stay apart: {} expects nullopt, while
    // "-jobs=0" expects a held 0, which the usage text describes as one per processor.
    std::optional<unsigned> jobs;
  } cases[] = {
      {{}, std::nullopt},          {{"-j", "4"}, 4U},         {{"-jobs=0"}, 0U},
      {{"--jobs", "1024"}, 1024U}, {{"-j", "2", "-j=3"}, 3U},
  };
  for (const auto& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    // The arguments go into the failure message because the rows of this loop have no names of
    // their own.
    EXPECT_EQ(line.outcome, ParseOutcome::kRun) << ::testing::PrintToString(c.arguments);
    // Compares the optionals themselves, so a held 0 does not pass for nullopt. For {"-j", "2",
    // "-j=3"} the count must be 3, from the later occurrence.
    EXPECT_EQ(line.jobs, c.jobs) << ::testing::PrintToString(c.arguments);
  }
}

// After an operand, a word spelled like an option was meant as one, except
// -author, -install and the help options, which have always been names there.
TEST(MisplacedOption, IsEveryOptionButThoseThatStayNames) {
  // The result is the bare name: the hyphens are gone, and in the next check the "=2" is cut off
  // as well, so "--jobs=2" gives "jobs".
  EXPECT_EQ(MisplacedOptionName("-c"), "c");
  EXPECT_EQ(MisplacedOptionName("--jobs=2"), "jobs");
  // Three reasons lead to no name: -h, -help, -author and -install are options that stay names
  // after an operand, with or without a value; "-x" is no option at all; and "x" has no hyphen.
  for (const char* name : {"-h", "--help", "-help=1", "-author", "-install", "-x", "x"}) {
    EXPECT_EQ(MisplacedOptionName(name), std::nullopt) << name;
  }
}

// One row of the command lines that do not lead to a run. Requests for help belong here too: they
// end with kHelp and an empty message, whereas a fault ends with kBad and its text.
struct RefusedCase {
  Arguments arguments;
  ParseOutcome outcome;
  // The whole text, compared for equality, with no program name before it and no line end after
  // it.
  std::string message;
};

// The counterpart of the overload for RunCase; overload resolution picks between the two by the
// row type.
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.arguments);
}

// A fixture of its own, since a parameterized fixture is bound to one parameter type and these
// rows differ from RunCase.
class RefusedCommandLine : public ::testing::TestWithParam<RefusedCase> {};

// Only the outcome and the message are compared. What the options before the fault or the help
// request have already set is left open, so nothing here promises those values.
TEST_P(RefusedCommandLine, EndsWithHelpOrTheExactMessage) {
  const RefusedCase& c = GetParam();
  CommandLine line = ParseCommandLine(c.arguments);
  EXPECT_EQ(line.outcome, c.outcome);
  // An option is named in the messages with one hyphen however it was typed: "--x=1" is reported
  // as "-x". Only the syntax fault repeats the argument as given, as in "bad flag syntax: --=x".
  EXPECT_EQ(line.message, c.message);
}

// Short names that keep the rows below readable.
constexpr ParseOutcome kBad = ParseOutcome::kBad;
constexpr ParseOutcome kHelp = ParseOutcome::kHelp;

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedCommandLine,
    ::testing::Values(
        RefusedCase{{"-h"}, kHelp, ""},
        RefusedCase{{"--h"}, kHelp, ""},
        RefusedCase{{"-help"}, kHelp, ""},
        RefusedCase{{"--help"}, kHelp, ""},
        RefusedCase{{"-help=0"}, kHelp, ""},
        RefusedCase{{"-h="}, kHelp, ""},
        RefusedCase{{"-author", "-h", "a.txt"}, kHelp, ""},
        RefusedCase{{"-install", "d", "--help"}, kHelp, ""},
        // Parsing stops at the first help request or fault.
        RefusedCase{{"-h", "-x"}, kHelp, ""},
        RefusedCase{{"-x", "-h"}, kBad, "flag provided but not defined: -x"},
        RefusedCase{{"-author=yes", "-help"}, kBad,
                    "invalid boolean value \"yes\" for -author: parse error"},
        // A hyphen or "=" right after the leading hyphens.
        RefusedCase{{"---author"}, kBad, "bad flag syntax: ---author"},
        RefusedCase{{"---"}, kBad, "bad flag syntax: ---"},
        RefusedCase{{"-=x"}, kBad, "bad flag syntax: -=x"},
        RefusedCase{{"--=x"}, kBad, "bad flag syntax: --=x"},
        RefusedCase{{"-="}, kBad, "bad flag syntax: -="},
        RefusedCase{{"---\xff"}, kBad, "bad flag syntax: ---\xff"},
        // Unknown names, compared case-sensitively; the name stops at "=".
        RefusedCase{{"-x"}, kBad, "flag provided but not defined: -x"},
        // An exclude pattern is checked where it is given, and the refusal
        // says what is wrong with it, counting the bytes of the whole value.
        RefusedCase{{"-r", "-exclude", "[a-"}, kBad,
                    "invalid value \"[a-\" for -exclude: a malformed pattern: the class opened "
                    "at byte 1 is never closed"},
        RefusedCase{{"-r", "-exclude=ok", "-exclude=x/\\"}, kBad,
                    "invalid value \"x/\\\\\" for -exclude: a malformed pattern: the \\ at "
                    "byte 3 escapes nothing"},
        RefusedCase{{"-r", "-exclude=dir\\/x*/"}, kBad,
                    "invalid value \"dir\\\\/x*/\" for -exclude: a malformed pattern: the \\ "
                    "at byte 4 escapes nothing"},
        RefusedCase{{"-r", "-exclude", "a/b/[^]/"}, kBad,
                    "invalid value \"a/b/[^]/\" for -exclude: a malformed pattern: the class "
                    "opened at byte 5 has no member (a member ] is written \\])"},
        RefusedCase{{"-r", "-exclude", "[a-\xff]"}, kBad,
                    "invalid value \"[a-\\xff]\" for -exclude: a malformed pattern: the class "
                    "member at byte 4 is not a valid UTF-8 character"},
        RefusedCase{{"-r", "-exclude="}, kBad,
                    "invalid value \"\" for -exclude: a malformed pattern: it is empty"},
        RefusedCase{{"-r", "-exclude"}, kBad, "flag needs an argument: -exclude"},
        RefusedCase{{"--x=1"}, kBad, "flag provided but not defined: -x"},
        RefusedCase{{"-x="}, kBad, "flag provided but not defined: -x"},
        RefusedCase{{"-H"}, kBad, "flag provided but not defined: -H"},
        RefusedCase{{"-HELP"}, kBad, "flag provided but not defined: -HELP"},
        RefusedCase{{"-Author"}, kBad, "flag provided but not defined: -Author"},
        RefusedCase{{"-authors"}, kBad, "flag provided but not defined: -authors"},
        RefusedCase{{"-install2=d"}, kBad, "flag provided but not defined: -install2"},
        RefusedCase{{"-\t\xff=y"}, kBad, "flag provided but not defined: -\t\xff"},
        RefusedCase{{"-author", "-x"}, kBad, "flag provided but not defined: -x"},
        // Boolean values other than the twelve words; %q quotes them.
        RefusedCase{{"-author=yes"}, kBad, "invalid boolean value \"yes\" for -author: parse error"},
        RefusedCase{{"-author=on"}, kBad, "invalid boolean value \"on\" for -author: parse error"},
        RefusedCase{{"-author="}, kBad, "invalid boolean value \"\" for -author: parse error"},
        RefusedCase{{"--author=tRUE"}, kBad,
                    "invalid boolean value \"tRUE\" for -author: parse error"},
        RefusedCase{{"-author= true"}, kBad,
                    "invalid boolean value \" true\" for -author: parse error"},
        RefusedCase{{"-author=1=1"}, kBad,
                    "invalid boolean value \"1=1\" for -author: parse error"},
        RefusedCase{{"-author=\"\\\t\x01\xff\xc2\xa0"}, kBad,
                    "invalid boolean value \"\\\"\\\\\\t\\x01\\xff\\u00a0\" for -author: "
                    "parse error"},
        RefusedCase{{"-c=yes"}, kBad, "invalid boolean value \"yes\" for -c: parse error"},
        RefusedCase{{"--check="}, kBad, "invalid boolean value \"\" for -check: parse error"},
        RefusedCase{{"-tag=on"}, kBad, "invalid boolean value \"on\" for -tag: parse error"},
        RefusedCase{{"-Check"}, kBad, "flag provided but not defined: -Check"},
        RefusedCase{{"-ignore_missing"}, kBad, "flag provided but not defined: -ignore_missing"},
        // -install with nothing after it.
        RefusedCase{{"-install"}, kBad, "flag needs an argument: -install"},
        RefusedCase{{"--install"}, kBad, "flag needs an argument: -install"},
        RefusedCase{{"-author", "-install"}, kBad, "flag needs an argument: -install"},
        RefusedCase{{"-install", "d", "-install"}, kBad, "flag needs an argument: -install"},
        // -version: the same words and messages as -author.
        RefusedCase{{"-version=yes"}, kBad,
                    "invalid boolean value \"yes\" for -version: parse error"},
        RefusedCase{{"--version="}, kBad, "invalid boolean value \"\" for -version: parse error"},
        RefusedCase{{"-Version"}, kBad, "flag provided but not defined: -Version"},
        RefusedCase{{"-v"}, kBad, "flag provided but not defined: -v"},
        RefusedCase{{"-version", "-h"}, kHelp, ""},
        RefusedCase{{"-r", "-c", "-h"}, kHelp, ""},
        RefusedCase{{"-r", "-c", "-x"}, kBad, "flag provided but not defined: -x"}),
    test::NameByArguments(&RefusedCase::arguments));

// -author and -install keep their empty descriptions; the other options
// stand among them in the order of the names, a second name of an option
// with the description of the first and a reference to it.
TEST(UsageLines, EveryOptionNameInNameOrderAfterArgumentZero) {
  // The first entry is the heading; each option then adds two, its name with the word for its
  // value and its description after four spaces and a tab. Long descriptions are adjacent literals
  // that the compiler joins, so a comma lost between two entries would merge them silently. Names
  // sort byte by byte, which puts -b before -base64 and -base64 before -binary. A new or reworded
  // option has to be changed here as well; -h and -help are not listed.
  EXPECT_EQ(UsageLines("./tools/md5sum"),
            (std::vector<std::string>{
                "Usage of ./tools/md5sum:\n", "  -accept-corrupt\n",
                "    \twhen updating with a state, rewrite the lines of the files an audit found "
                "CORRUPT with the digests of their present content\n",
                "  -also COMMAND=FILE\n",
                "    \talso write to FILE, from the same readings of the files, the list COMMAND would "
                "write with the same options and operands; repeatable\n",
                "  -audit LIST\n",
                "    \tcompare the files the operands name with the checksum list LIST ('-' for "
                "standard input): a line OK, FAILED, MISSING, NEW or MOVED for each name\n",
                "  -author\n", "    \t\n",
                "  -b\n", "    \twrite plain checksum lines with the binary mark: HEX *NAME\n",
                "  -base64\n",
                "    \twrite each digest in base64 instead of hexadecimal, in every line form\n",
                "  -binary\n",
                "    \twrite plain checksum lines with the binary mark: HEX *NAME (same as -b)\n",
                "  -c\n", "    \tread checksum lists and verify them\n",
                "  -check\n", "    \tread checksum lists and verify them (same as -c)\n",
                "  -exclude PATTERN\n",
                "    \twith -r, pass over what PATTERN matches: an entry's name, or with a / the "
                "whole name; repeatable\n",
                "  -expect DIGEST\n",
                "    \ttell whether the one file operand has the digest DIGEST (hexadecimal, base64 or "
                "sha256-BASE64): FILE: OK and status 0, or FILE: FAILED and status 1\n",
                "  -files-from FILE\n",
                "    \tdigest the files named in FILE too, one name per line (with -z, per NUL), as "
                "written; - is standard input; repeatable\n",
                "  -ignore-missing\n",
                "    \twhen verifying, pass over listed files that do not exist\n",
                "  -install string\n", "    \t\n",
                "  -j N\n",
                "    \tdigest N files at once, 0 for one per processor; the output stays the same\n",
                "  -jobs N\n",
                "    \tdigest N files at once, 0 for one per processor; the output stays the same "
                "(same as -j)\n",
                "  -l BITS\n",
                "    \twith b2sum, digests of BITS bits, a multiple of 8 up to 512; 0 for the full "
                "length\n",
                "  -length BITS\n",
                "    \twith b2sum, digests of BITS bits, a multiple of 8 up to 512; 0 for the full "
                "length (same as -l)\n",
                "  -merge\n",
                "    \tmerge checksum lists sorted by name into one, each name once; - is standard "
                "input\n",
                "  -progress\n",
                "    \tshow the progress of the run on standard error when it is a terminal\n",
                "  -quiet\n", "    \twhen verifying, print no line for a file that is OK\n",
                "  -r\n", "    \tdigest every file below each directory named, at any depth\n",
                "  -recursive\n",
                "    \tdigest every file below each directory named, at any depth (same as -r)\n",
                "  -scrub PERCENT\n",
                "    \twhen auditing, read only PERCENT of the listed bytes, the files whose last "
                "good reading is oldest, and keep the state that records each reading\n",
                "  -state\n",
                "    \twhen auditing or updating, keep the state file LIST.multisum-state beside "
                "the list: each file's size, times and identity at its last good reading, which "
                "tell CHANGED from CORRUPT and spare reading unchanged files\n",
                "  -status\n", "    \twhen verifying, print nothing: the exit status tells\n",
                "  -strict\n", "    \twhen verifying, fail on improperly formatted lines\n",
                "  -t\n", "    \twrite plain checksum lines without a mark: HEX  NAME\n",
                "  -tag\n", "    \twrite checksum lines as TAG (NAME) = HEX\n",
                "  -text\n", "    \twrite plain checksum lines without a mark: HEX  NAME (same as -t)\n",
                "  -trust\n",
                "    \twhen auditing with a state, do not read a file whose status is what the "
                "state recorded: its line says UNCHANGED\n",
                "  -update LIST\n",
                "    \twrite the checksum list LIST anew for the files the operands name: listed "
                "lines kept as they are without reading their files, lines added for new files, "
                "lines of files gone dropped\n",
                "  -version\n", "    \tprint the version and exit\n",
                "  -w\n", "    \twhen verifying, warn about each improperly formatted line\n",
                "  -warn\n",
                "    \twhen verifying, warn about each improperly formatted line (same as -w)\n",
                "  -z\n",
                "    \tend each output line with NUL and never escape names; when verifying or "
                "merging, read lists of NUL-ended lines; with -files-from, NUL-ended names\n",
                "  -zero\n",
                "    \tend each output line with NUL and never escape names; when verifying or "
                "merging, read lists of NUL-ended lines; with -files-from, NUL-ended names (same "
                "as -z)\n"}));
}

// Only the heading is looked at, as it is the one entry that holds argument zero.
TEST(UsageLines, ArgumentZeroIsNeitherShortenedNorQuoted) {
  EXPECT_EQ(UsageLines("").front(), "Usage of :\n");
  // A slash, a space, quotes and a byte that is not UTF-8 all come through unchanged, unlike
  // option values in the refusals, where such a byte is written as \xff.
  EXPECT_EQ(UsageLines("/a b/\xff\"q\"/").front(), "Usage of /a b/\xff\"q\"/:\n");
}

// Every name of the table with the kind of its value: none exactly for the
// names the usage text shows without a value word (and -h, -help), and the
// kinds the completion serves where the value names a file, a directory or
// a number.
TEST(OptionValues, EveryNameWithTheKindOfItsValue) {
  // Ties three views of the options together, the values, the names and the usage text, so that an
  // option changed in one but not in the others fails here.
  const std::vector<OptionValue> values = OptionValues();
  const std::vector<std::string_view> names = OptionNames();
  // An ASSERT and not an EXPECT: the loop below indexes both lists with one counter, and a shorter
  // list of names would be read past its end.
  ASSERT_EQ(values.size(), names.size());
  // The lines are joined into one text so that a single search covers all of them.
  std::string usage;
  for (const std::string& line : UsageLines("multisum")) usage += line;
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_EQ(values[i].name, names[i]);
    // The space after the name is what tells the two forms apart: "  -j N" has it, while "  -c" is
    // followed by a line end. It also keeps "l" from matching "  -length BITS". The two spaces in
    // front keep out mentions inside a description, such as "(same as -j)". A name the usage text
    // leaves out, such as help, counts as shown without a value.
    const bool shown_with_value =
        usage.find("  -" + std::string(names[i]) + " ") != std::string::npos;
    EXPECT_EQ(values[i].kind != ValueKind::kNone, shown_with_value) << names[i];
  }
  // Looks a name up from front to back. A name that is not in the table gives "absent", which
  // matches none of the words expected below, so the check fails with a readable text.
  const auto kind_of = [&](std::string_view name) {
    for (const OptionValue& value : values) {
      if (value.name == name) return ValueKindName(value.kind);
    }
    return std::string_view("absent");
  };
  // The two ways to have no value: c is listed in the usage text without a value word, and help is
  // not listed there at all.
  EXPECT_EQ(kind_of("c"), "none");
  EXPECT_EQ(kind_of("help"), "none");
  for (const char* name : {"audit", "update", "files-from"}) EXPECT_EQ(kind_of(name), "file");
  EXPECT_EQ(kind_of("install"), "directory");
  EXPECT_EQ(kind_of("j"), "number");
  // Both names of the option are checked, since each has an entry of its own and could differ from
  // the other.
  EXPECT_EQ(kind_of("jobs"), "number");
  EXPECT_EQ(kind_of("exclude"), "pattern");
}

}  // namespace
}  // namespace multisum::cli
