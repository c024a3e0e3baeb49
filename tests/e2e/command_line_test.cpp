// The command front end through the real executable: refused command lines
// and help, the usage text, the choice of one mode, and the command chosen
// by the name of the link the program was started through.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "digest/digest_table.hpp"
#include "support/open_input.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {
namespace fs = std::filesystem;

using Arguments = std::vector<std::string>;

constexpr char kMd5Abc[] = "900150983cd24fb0d6963f7d28e17f72";
constexpr char kSha1Abc[] = "a9993e364706816aba3e25717850c26c9cd0d89d";
constexpr char kSha256Abc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr char kSha256Empty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr char kSha3_256Abc[] = "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532";

std::string Usage(const std::string& argument_zero) {
  return "Usage of " + argument_zero +
         ":\n"
         "  -accept-corrupt\n"
         "    \twhen updating with a state, rewrite the lines of the files an audit found "
         "CORRUPT with the digests of their present content\n"
         "  -also COMMAND=FILE\n"
         "    \talso write to FILE, from the same readings of the files, the list COMMAND would "
         "write with the same options and operands; repeatable\n"
         "  -audit LIST\n"
         "    \tcompare the files the operands name with the checksum list LIST ('-' for "
         "standard input): a line OK, FAILED, MISSING, NEW or MOVED for each name\n"
         "  -author\n"
         "    \t\n"
         "  -b\n"
         "    \twrite plain checksum lines with the binary mark: HEX *NAME\n"
         "  -base64\n"
         "    \twrite each digest in base64 instead of hexadecimal, in every line form\n"
         "  -binary\n"
         "    \twrite plain checksum lines with the binary mark: HEX *NAME (same as -b)\n"
         "  -c\n"
         "    \tread checksum lists and verify them\n"
         "  -check\n"
         "    \tread checksum lists and verify them (same as -c)\n"
         "  -exclude PATTERN\n"
         "    \twith -r, pass over what PATTERN matches: an entry's name, or with a / the whole "
         "name; repeatable\n"
         "  -expect DIGEST\n"
         "    \ttell whether the one file operand has the digest DIGEST (hexadecimal, base64 or "
         "sha256-BASE64): FILE: OK and status 0, or FILE: FAILED and status 1\n"
         "  -files-from FILE\n"
         "    \tdigest the files named in FILE too, one name per line (with -z, per NUL), as "
         "written; - is standard input; repeatable\n"
         "  -ignore-missing\n"
         "    \twhen verifying, pass over listed files that do not exist\n"
         "  -install string\n"
         "    \t\n"
         "  -j N\n"
         "    \tdigest N files at once, 0 for one per processor; the output stays the same\n"
         "  -jobs N\n"
         "    \tdigest N files at once, 0 for one per processor; the output stays the same (same "
         "as -j)\n"
         "  -l BITS\n"
         "    \twith b2sum, digests of BITS bits, a multiple of 8 up to 512; 0 for the full "
         "length\n"
         "  -length BITS\n"
         "    \twith b2sum, digests of BITS bits, a multiple of 8 up to 512; 0 for the full "
         "length (same as -l)\n"
         "  -merge\n"
         "    \tmerge checksum lists sorted by name into one, each name once; - is standard "
         "input\n"
         "  -progress\n"
         "    \tshow the progress of the run on standard error when it is a terminal\n"
         "  -quiet\n"
         "    \twhen verifying, print no line for a file that is OK\n"
         "  -r\n"
         "    \tdigest every file below each directory named, at any depth\n"
         "  -recursive\n"
         "    \tdigest every file below each directory named, at any depth (same as -r)\n"
         "  -scrub PERCENT\n"
         "    \twhen auditing, read only PERCENT of the listed bytes, the files whose last good "
         "reading is oldest, and keep the state that records each reading\n"
         "  -state\n"
         "    \twhen auditing or updating, keep the state file LIST.multisum-state beside the "
         "list: each file's size, times and identity at its last good reading, which tell "
         "CHANGED from CORRUPT and spare reading unchanged files\n"
         "  -status\n"
         "    \twhen verifying, print nothing: the exit status tells\n"
         "  -strict\n"
         "    \twhen verifying, fail on improperly formatted lines\n"
         "  -t\n"
         "    \twrite plain checksum lines without a mark: HEX  NAME\n"
         "  -tag\n"
         "    \twrite checksum lines as TAG (NAME) = HEX\n"
         "  -text\n"
         "    \twrite plain checksum lines without a mark: HEX  NAME (same as -t)\n"
         "  -trust\n"
         "    \twhen auditing with a state, do not read a file whose status is what the state "
         "recorded: its line says UNCHANGED\n"
         "  -update LIST\n"
         "    \twrite the checksum list LIST anew for the files the operands name: listed lines "
         "kept as they are without reading their files, lines added for new files, lines of "
         "files gone dropped\n"
         "  -version\n"
         "    \tprint the version and exit\n"
         "  -w\n"
         "    \twhen verifying, warn about each improperly formatted line\n"
         "  -warn\n"
         "    \twhen verifying, warn about each improperly formatted line (same as -w)\n"
         "  -z\n"
         "    \tend each output line with NUL and never escape names; when verifying or merging, "
         "read lists of NUL-ended lines; with -files-from, NUL-ended names\n"
         "  -zero\n"
         "    \tend each output line with NUL and never escape names; when verifying or merging, "
         "read lists of NUL-ended lines; with -files-from, NUL-ended names (same as -z)\n";
}

std::string Line(const std::string& digest) { return digest + "\n"; }

std::string Line(const std::string& digest, const std::string& file_name) {
  return digest + "  " + file_name + "\n";
}

// The report of the installer creating its links in DIRECTORY, one per row
// of the algorithm table, in table order.
std::string InstallReport(const std::string& directory, const std::string& executable) {
  std::string report;
  for (const digest::DigestRow& row : digest::HashCommands) {
    report += "为 " + directory + "/" + std::string(row.command) + "\t<<===>>\t" + executable +
              " 创建了硬链接\n";
  }
  return report;
}

// A directory with a link named md5sum and the file a.txt holding "abc";
// runs take it as their working directory.
class CommandLineTest : public ::testing::Test {
 protected:
  CommandLineTest() : program_(dir_.LinkProgram("md5sum")) { dir_.WriteFile("a.txt", "abc"); }

  // Runs the md5sum link with ARGUMENTS after argument zero and INPUT.
  Outcome RunMd5(const Arguments& arguments, const std::string& input = "abc\n") {
    Arguments all{"md5sum"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Execute({.program = program_, .arguments = all, .input = input,
                    .directory = dir_.path()});
  }

  // The same with a standard input that never ends.
  Outcome RunMd5(const Arguments& arguments, const OpenInput& input) {
    Arguments all{"md5sum"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Execute({.program = program_, .arguments = all, .input_fd = input.fd(),
                    .directory = dir_.path()});
  }

  // The canonical path of the directory, as the system reports paths in it.
  std::string RealPath() const { return fs::canonical(dir_.path()).string(); }

  TempDir dir_;
  std::string program_;
};

struct RefusedCase {
  Arguments arguments;
  std::string message;
};

TEST_F(CommandLineTest, RefusedCommandLineWritesMessageAndUsageAndEndsWithTwo) {
  const RefusedCase cases[] = {
      {{"-install"}, "flag needs an argument: -install"},
      {{"-author", "--install"}, "flag needs an argument: -install"},
      {{"-author=yes"}, "invalid boolean value \"yes\" for -author: parse error"},
      {{"-author=on"}, "invalid boolean value \"on\" for -author: parse error"},
      {{"-author="}, "invalid boolean value \"\" for -author: parse error"},
      {{"--author=\xff\n\xc2\xa0"},
       "invalid boolean value \"\\xff\\n\\u00a0\" for -author: parse error"},
      {{"---author"}, "bad flag syntax: ---author"},
      {{"-=x"}, "bad flag syntax: -=x"},
      {{"--=x"}, "bad flag syntax: --=x"},
      {{"-x"}, "flag provided but not defined: -x"},
      {{"--x=1"}, "flag provided but not defined: -x"},
      {{"-H"}, "flag provided but not defined: -H"},
      {{"-Author"}, "flag provided but not defined: -Author"},
      {{"-author", "-x", "a.txt"}, "flag provided but not defined: -x"},
      {{"-version=yes"}, "invalid boolean value \"yes\" for -version: parse error"},
      {{"-version", "-x"}, "flag provided but not defined: -x"},
      {{"-c", "-r", "SUMS"}, "md5sum: -r is meaningless when verifying checksums"},
      {{"-recursive", "-check"}, "md5sum: -recursive is meaningless when verifying checksums"},
      // Two options that each choose a mode: nothing of either runs.
      {{"-merge", "-c", "SUMS"}, "md5sum: -c and -merge cannot be given together"},
      {{"-update", "SUMS", "-audit", "SUMS", "."},
       "md5sum: -audit and -update cannot be given together"},
      {{"-audit", "", "."}, "invalid value \"\" for -audit: an empty name"},
      // An option after an operand that names no file was meant as an
      // option: refused, in every mode, rather than passed over.
      {{"a.txt", "-c"}, "md5sum: -c follows an operand; options go before the operands"},
      {{"a.txt", "b", "--tag"}, "md5sum: -tag follows an operand; options go before the operands"},
      {{"a.txt", "-jobs=2"}, "md5sum: -jobs follows an operand; options go before the operands"},
      {{"a.txt", "--j", "2"}, "md5sum: -j follows an operand; options go before the operands"},
      {{"-c", "SUMS", "-quiet"},
       "md5sum: -quiet follows an operand; options go before the operands"},
      {{"-r", "a.txt", "--status=false"},
       "md5sum: -status follows an operand; options go before the operands"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    OpenInput input;
    Outcome outcome = RunMd5(c.arguments, input);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message + "\n" + Usage("md5sum"));
    EXPECT_EQ(outcome.exit_status, 2);
    EXPECT_TRUE(input.Untouched());
  }
}

TEST_F(CommandLineTest, HelpWritesTheUsageAloneAndEndsWithZero) {
  const Arguments cases[] = {{"-h"}, {"-help"}, {"--help"}, {"-help=0"}, {"-author", "-h"},
                             {"-h", "-x"}, {"-h", "a.txt"}};
  for (const Arguments& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    OpenInput input;
    Outcome outcome = RunMd5(arguments, input);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, Usage("md5sum"));
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_TRUE(input.Untouched());
  }
}

// The whole command line is read before any mode starts: a fault or a help
// request after -install keeps the installer from running.
TEST_F(CommandLineTest, NoModeRunsWhenTheCommandLineEndsTheProcess) {
  dir_.MakeDirectory("links");
  for (const char* last : {"-x", "-h"}) {
    SCOPED_TRACE(last);
    Outcome outcome = RunMd5({"-install", "links", last});
    EXPECT_EQ(outcome.out, "");
    EXPECT_NE(outcome.err, "");
    EXPECT_TRUE(Entries(dir_ / "links").empty());
  }
}

TEST_F(CommandLineTest, UsageNamesArgumentZeroExactlyAsReceived) {
  const std::string zeros[] = {"./tools/md5sum", "", "/a b/\xff\"x\"/", "sha1sum"};
  for (const std::string& zero : zeros) {
    SCOPED_TRACE(::testing::PrintToString(zero));
    Outcome help = Execute({.program = program_, .arguments = {zero, "-h"}});
    EXPECT_EQ(help.err, Usage(zero));
    Outcome bad = Execute({.program = program_, .arguments = {zero, "-x"}});
    EXPECT_EQ(bad.err, "flag provided but not defined: -x\n" + Usage(zero));
    EXPECT_EQ(bad.exit_status, 2);
  }
}

// Argument zero names another command; the link's own name decides.
TEST(CommandSelection, FollowsTheNameOfTheLinkNotArgumentZero) {
  TempDir dir;
  const std::string program = dir.LinkProgram("sha1sum");
  Outcome digest = Execute({.program = program, .arguments = {"md5sum"}, .input = "abc\n"});
  EXPECT_EQ(digest.out, Line(kSha1Abc));
  EXPECT_EQ(digest.err, "");
  EXPECT_EQ(digest.exit_status, 0);
  Outcome help = Execute({.program = program, .arguments = {"md5sum", "-h"}});
  EXPECT_EQ(help.err, Usage("md5sum"));
}

// A symbolic link named after a command selects it, also through a chain of
// links and a relative start, whatever argument zero says; the name of the
// file it leads to plays no part, so a link named after no command leaves
// the choice to the first operand.
TEST(CommandSelection, SymbolicLinkSelectsByItsOwnName) {
  TempDir dir;
  dir.LinkProgram("multisum");
  dir.LinkProgram("sha256sum");
  dir.MakeSymlink("../multisum", "bin/sha1sum");
  dir.MakeSymlink("multisum", "sha3sum256");
  dir.MakeSymlink("bin/sha1sum", "md5sum");
  dir.MakeSymlink("sha256sum", "tool");
  struct Case {
    std::string program;
    Arguments arguments;  // argument zero first
    std::string digest;
  };
  const Case cases[] = {
      {dir / "bin/sha1sum", {"sha1sum"}, kSha1Abc},
      {dir / "bin/sha1sum", {"md5sum"}, kSha1Abc},
      {dir / "sha3sum256", {"multisum"}, kSha3_256Abc},
      {"./sha3sum256", {"sha1sum"}, kSha3_256Abc},
      {dir / "md5sum", {"sha1sum"}, kMd5Abc},
      {dir / "tool", {"sha256sum", "sha1sum"}, kSha1Abc},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " as " + c.arguments.front());
    Outcome outcome = Execute({.program = c.program, .arguments = c.arguments,
                               .input = "abc\n", .directory = dir.path()});
    EXPECT_EQ(outcome.out, Line(c.digest));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
  }
}

// Messages begin with the command name the program runs as, the base name
// of the path it was started through less its extension, whatever argument
// zero says and whichever command the first operand selects; "multisum"
// when that name is empty. The counts of -c say WARNING and no list. The
// option parser's own messages begin with no name at all.
TEST(MessagePrefix, NamesTheCommandTheProgramRunsAs) {
  TempDir dir;
  dir.LinkProgram("multisum");
  dir.LinkProgram("md5sum.exe");
  dir.LinkProgram(".sha256sum");
  dir.LinkProgram("tool");
  dir.MakeSymlink("multisum", "sha256sum");
  dir.WriteFile("a", "abd");
  dir.WriteFile("SHA256SUMS", std::string(kSha256Abc) + "  a\n" + kSha256Abc + "  gone\n");
  dir.WriteFile("MD5SUMS", std::string(kMd5Abc) + "  a\n" + kMd5Abc + "  gone\n");
  struct Case {
    std::string link;
    std::string argument_zero;
    Arguments command;  // the first operand where the link's name selects no command
    std::string list;   // of the command selected
    std::string prefix;
  };
  const Case cases[] = {
      {"sha256sum", "md5sum", {}, "SHA256SUMS", "sha256sum: "},
      {"md5sum.exe", "sha256sum", {}, "MD5SUMS", "md5sum: "},
      {"multisum", "multisum", {"sha256sum"}, "SHA256SUMS", "multisum: "},
      {".sha256sum", "sha256sum", {"sha256sum"}, "SHA256SUMS", "multisum: "},
      {"tool", "tool", {"sha256sum"}, "SHA256SUMS", "tool: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const auto run = [&](const Arguments& options, const Arguments& operands) {
      Arguments all{c.argument_zero};
      all.insert(all.end(), options.begin(), options.end());
      all.insert(all.end(), c.command.begin(), c.command.end());
      all.insert(all.end(), operands.begin(), operands.end());
      return Execute({.program = dir / c.link, .arguments = all, .directory = dir.path()});
    };
    const Outcome verified = run({"-c"}, {c.list});
    EXPECT_EQ(verified.out, "a: FAILED\ngone: FAILED open or read\n");
    EXPECT_EQ(verified.err, c.prefix + "gone: No such file or directory\n" + c.prefix +
                                "WARNING: 1 listed file could not be read\n" + c.prefix +
                                "WARNING: 1 computed checksum did NOT match\n");
    EXPECT_EQ(verified.exit_status, 1);
    const Outcome refused = run({"-quiet"}, {"a"});
    EXPECT_EQ(refused.err, c.prefix + "-quiet is meaningful only with -check, -expect or -audit\n" +
                               Usage(c.argument_zero));
    EXPECT_EQ(run({"-x"}, {}).err, "flag provided but not defined: -x\n" + Usage(c.argument_zero));
  }
}

// Started from an open descriptor, the system records only "/dev/fd/N", so
// the running file's own name decides, also once that file has been removed
// and the system marks its name as deleted.
TEST(CommandSelection, StartFromADescriptorFollowsTheRunningFile) {
  for (const bool removed : {false, true}) {
    SCOPED_TRACE(removed ? "removed" : "present");
    TempDir dir;
    const std::string program = dir.LinkProgram("sha256sum");
    const int fd = open(program.c_str(), O_RDONLY);  // no close-on-exec: the child runs it
    ASSERT_GE(fd, 0);
    if (removed) {
      ASSERT_EQ(unlink(program.c_str()), 0);
    }
    Outcome outcome = Execute({.program = "/dev/fd/" + std::to_string(fd),
                               .arguments = {"md5sum"},
                               .input = "abc\n"});
    close(fd);
    EXPECT_EQ(outcome.out, Line(kSha256Abc));
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
  }
}

struct LinkCase {
  std::string link_name;
  std::string digest;  // of "abc"; empty for a name that selects no command
};

TEST(CommandSelection, TakesTheBaseNameOfTheLinkLessItsExtension) {
  const LinkCase cases[] = {
      {"md5sum", kMd5Abc},          {"md5sum.exe", kMd5Abc},
      {"md5sum.", kMd5Abc},         {"sha3sum256", kSha3_256Abc},
      {"sha3sum256.x", kSha3_256Abc}, {".md5sum", ""},
      {"SHA1SUM", ""},              {"sha3sum256.old.bin", ""},
      {"multisum", ""},
  };
  TempDir dir;
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.link_name);
    const std::string program = dir.LinkProgram(c.link_name);
    if (c.digest.empty()) {
      // No command and no operand: a quiet end that leaves standard input be.
      OpenInput input;
      Outcome outcome =
          Execute({.program = program, .arguments = {"sha512sum"}, .input_fd = input.fd()});
      EXPECT_EQ(outcome.out, "");
      EXPECT_TRUE(input.Untouched());
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(outcome.exit_status, 0);
    } else {
      Outcome outcome =
          Execute({.program = program, .arguments = {"sha512sum"}, .input = " abc\n"});
      EXPECT_EQ(outcome.out, Line(c.digest));
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(outcome.exit_status, 0);
    }
  }
}

// Started with no argument at all, not even argument zero: there are no
// operands, so standard input is digested.
TEST(CommandSelection, EmptyArgumentVectorDigestsStandardInput) {
  TempDir dir;
  Outcome outcome =
      Execute({.program = dir.LinkProgram("sha256sum"), .arguments = {}, .input = "abc"});
  EXPECT_EQ(outcome.out, Line(kSha256Abc));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.signal, 0);
}

// Under a name that is no command, the first operand names it.
class FirstOperandTest : public ::testing::Test {
 protected:
  FirstOperandTest() : program_(dir_.LinkProgram("multisum")) {
    dir_.WriteFile("a.txt", "abc");
  }

  Outcome Run(const Arguments& operands, const OpenInput& input) {
    Arguments all{"multisum"};
    all.insert(all.end(), operands.begin(), operands.end());
    return Execute({.program = program_, .arguments = all, .input_fd = input.fd(),
                    .directory = dir_.path()});
  }

  TempDir dir_;
  std::string program_;
};

TEST_F(FirstOperandTest, NamesTheCommandForTheFilesAfterIt) {
  OpenInput input;
  Outcome outcome = Run({"sha1sum", "a.txt"}, input);
  EXPECT_EQ(outcome.out, Line(kSha1Abc, "a.txt"));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_TRUE(input.Untouched());
}

TEST_F(FirstOperandTest, AloneItNamesTheCommandForStandardInput) {
  Outcome outcome = Execute(
      {.program = program_, .arguments = {"multisum", "sha1sum"}, .input = "\tabc \n"});
  EXPECT_EQ(outcome.out, Line(kSha1Abc));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
}

TEST_F(FirstOperandTest, LinkNamedOnlyByAnExtensionFallsBackToIt) {
  const std::string program = dir_.LinkProgram(".md5sum");
  Outcome outcome =
      Execute({.program = program, .arguments = {"md5sum", "sha1sum"}, .input = "abc"});
  EXPECT_EQ(outcome.out, Line(kSha1Abc));
}

TEST_F(FirstOperandTest, NoCommandEndsQuietlyWithoutReadingAnything) {
  const Arguments cases[] = {{},
                             {"SHA1SUM", "a.txt"},
                             {"sha1", "a.txt"},
                             {"sha1sum.exe", "a.txt"},
                             {"", "a.txt"},
                             {"a.txt", "sha1sum"},
                             {"-author=false", "sha1"}};
  for (const Arguments& operands : cases) {
    SCOPED_TRACE(::testing::PrintToString(operands));
    OpenInput input;
    Outcome outcome = Run(operands, input);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_TRUE(input.Untouched());
  }
}

// When the link names the command, an operand that equals a command name is
// a file-name pattern like any other.
TEST_F(CommandLineTest, OperandNamedLikeACommandIsAFileUnderACommandName) {
  const std::string program = dir_.LinkProgram("sha256sum");
  dir_.WriteFile("md5sum.txt", "");
  OpenInput input;
  Outcome outcome = Execute({.program = program,
                             .arguments = {"sha256sum", "md5sum.txt", "a.txt"},
                             .input_fd = input.fd(),
                             .directory = dir_.path()});
  EXPECT_EQ(outcome.out, Line(kSha256Abc, "a.txt") + Line(kSha256Empty, "md5sum.txt"));
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(input.Untouched());
}

// With operands, standard input is left alone even when they match nothing.
TEST_F(CommandLineTest, OperandsThatMatchNothingPrintNothing) {
  OpenInput input;
  Outcome outcome = RunMd5({"missing.txt", "sha1sum"}, input);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_TRUE(input.Untouched());
}

TEST_F(CommandLineTest, OptionLikeArgumentsAfterTheOptionsAreFilePatterns) {
  dir_.WriteFile("-author", "abc");
  dir_.WriteFile("-", "abc");
  dir_.WriteFile("--tag", "abc");
  struct Case {
    Arguments arguments;
    std::string out;
  };
  const Case cases[] = {
      {{"--", "-author"}, Line(kMd5Abc, "-author")},
      {{"a.txt", "-author"}, Line(kMd5Abc, "-author") + Line(kMd5Abc, "a.txt")},
      // A file named like an option is still that file; so is every name
      // after "--"; -install and -help after an operand were always names.
      {{"a.txt", "--tag"}, Line(kMd5Abc, "--tag") + Line(kMd5Abc, "a.txt")},
      {{"--", "a.txt", "-c", "-jobs=2"}, Line(kMd5Abc, "a.txt")},
      {{"a.txt", "-install", "-help", "-h"}, Line(kMd5Abc, "a.txt")},
      {{"-"}, Line(kMd5Abc, "-")},
      {{"-", "-x"}, Line(kMd5Abc, "-")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    OpenInput input;
    Outcome outcome = RunMd5(c.arguments, input);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_TRUE(input.Untouched());
  }
}

// A lone "-" where no file has that name is standard input, trimmed as
// without operands, its line among the others in the order of the names,
// read once however often it is named.
TEST_F(CommandLineTest, LoneHyphenWithoutSuchFileIsStandardInput) {
  struct Case {
    Arguments arguments;
    std::string out;
  };
  const Case cases[] = {
      {{"-"}, Line(kMd5Abc, "-")},
      {{"a.txt", "-", "-"}, Line(kMd5Abc, "-") + Line(kMd5Abc, "a.txt")},
      {{"-tag", "-"}, std::string("MD5 (-) = ") + kMd5Abc + "\n"},
      {{"-jobs", "3", "*.txt", "-"}, Line(kMd5Abc, "-") + Line(kMd5Abc, "a.txt")},
      {{"-r", "a.txt", "-"}, Line(kMd5Abc, "-") + Line(kMd5Abc, "a.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Outcome outcome = RunMd5(c.arguments, " \tabc\n\n");
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
  }
}

TEST_F(CommandLineTest, OptionValuesThatLeaveADigestMode) {
  struct Case {
    Arguments arguments;
    std::string out;
  };
  const Case cases[] = {
      {{}, Line(kMd5Abc)},
      {{"-install="}, Line(kMd5Abc)},
      // The empty argument is the value, not an operand: standard input is
      // digested.
      {{"-install", ""}, Line(kMd5Abc)},
      {{"--install", "", "a.txt"}, Line(kMd5Abc, "a.txt")},
      {{"-author=false"}, Line(kMd5Abc)},
      {{"-author=0"}, Line(kMd5Abc)},
      {{"-author=F"}, Line(kMd5Abc)},
      {{"-author", "-author=false"}, Line(kMd5Abc)},
      {{"-author=False", "a.txt"}, Line(kMd5Abc, "a.txt")},
      {{"-version=false"}, Line(kMd5Abc)},
      {{"--version=0", "a.txt"}, Line(kMd5Abc, "a.txt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    Outcome outcome = RunMd5(c.arguments, "\n abc\t\n");
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
  }
}

// -version comes before every other mode: only the version line is
// printed, no link is made, no file and not standard input is read.
TEST_F(CommandLineTest, VersionPrintsTheProjectVersionAlone) {
  dir_.MakeDirectory("links");
  const Arguments cases[] = {
      {"-version"},
      {"--version"},
      {"-version=True"},
      {"-version", "a.txt"},
      {"-version", "-author"},
      {"-author", "-version"},
      {"-install", "links", "-version", "sha1sum", "a.txt"},
      {"-check", "-version", "a.txt"},
  };
  for (const Arguments& arguments : cases) {
    SCOPED_TRACE(::testing::PrintToString(arguments));
    OpenInput input;
    Outcome outcome = RunMd5(arguments, input);
    EXPECT_EQ(outcome.out, "multisum " MULTISUM_VERSION "\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_TRUE(input.Untouched());
    EXPECT_TRUE(Entries(dir_ / "links").empty());
  }
}

// -install with a directory runs the installer alone: the operands are not
// digested and standard input is not read.
TEST_F(CommandLineTest, InstallerRunsInsteadOfADigestMode) {
  dir_.MakeDirectory("links");
  OpenInput input;
  Outcome outcome = RunMd5({"-install", dir_ / "links", "a.txt", "sha1sum"}, input);
  EXPECT_EQ(outcome.out, InstallReport(RealPath() + "/links", RealPath() + "/md5sum"));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_TRUE(input.Untouched());
  EXPECT_EQ(Entries(dir_ / "links").size(), digest::kAlgorithmCount);
}

// The argument after -install is its value whatever it looks like, so
// -author here is a directory and the notice does not run.
TEST_F(CommandLineTest, InstallTakesAHyphenatedNextArgumentAsItsDirectory) {
  dir_.MakeDirectory("-author");
  OpenInput input;
  Outcome outcome = RunMd5({"-install", "-author"}, input);
  EXPECT_EQ(outcome.out, InstallReport(RealPath() + "/-author", RealPath() + "/md5sum"));
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_TRUE(input.Untouched());
}

TEST_F(CommandLineTest, InstallIntoAMissingHyphenatedDirectoryIsQuiet) {
  OpenInput input;
  Outcome outcome = RunMd5({"-install", "-author", "a.txt"}, input);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_TRUE(input.Untouched());
}

TEST_F(CommandLineTest, LastInstallValueWins) {
  dir_.MakeDirectory("a");
  dir_.MakeDirectory("b");
  Outcome outcome = RunMd5({"-install", "a", "-install", "b"});
  EXPECT_EQ(outcome.out, InstallReport(RealPath() + "/b", RealPath() + "/md5sum"));
  EXPECT_TRUE(Entries(dir_ / "a").empty());
  EXPECT_EQ(Entries(dir_ / "b").size(), digest::kAlgorithmCount);
}

}  // namespace
}  // namespace multisum::test
