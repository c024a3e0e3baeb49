// -also COMMAND=FILE: one reading of each file feeds several digests, and
// each FILE gets, byte for byte, the list its COMMAND would have written
// alone. The suite's name holds "Jobs", so that it runs under
// ThreadSanitizer too: a large file is read for its digests on several
// threads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

// Bytes that are no run of one value, so that a block fed twice or out of
// order changes every digest.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

class JobsAlsoTest : public ::testing::Test {
 protected:
  JobsAlsoTest() {
    dir_.WriteFile("tree/a", "abc");
    dir_.WriteFile("tree/sub/b c", "two words\n");
    dir_.WriteFile("tree/sub/empty", "");
    // Beyond the size from which each digest gets a thread of its own.
    dir_.WriteFile("tree/large", Pattern((9 << 20) + 12345));
  }

  Outcome Run(const Names& arguments, const Names& environment = {},
              std::optional<std::string> input = std::nullopt) const {
    return Execute({.program = dir_.LinkProgramOnce(arguments.front()),
                    .arguments = arguments,
                    .input = std::move(input),
                    .directory = dir_.path(),
                    .environment = environment});
  }

  static Names With(Names arguments, const Names& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

  TempDir dir_;
};

// Each list is the one its command writes alone, under the options that
// shape the run; the run's own output is as without -also.
TEST_F(JobsAlsoTest, EachListIsTheOneItsCommandWritesAlone) {
  const Names kOptions[] = {
      {"-r", "tree"},
      {"-jobs", "4", "-r", "tree"},
      {"-tag", "-r", "tree"},
      {"-z", "-jobs", "3", "-r", "tree"},
      {"-base64", "-tag", "-r", "tree"},
      {"-l", "256", "-r", "tree"},
  };
  for (const Names& options : kOptions) {
    SCOPED_TRACE(::testing::PrintToString(options));
    const Outcome both = Run(With({"sha256sum", "-also", "md5sum=MD5SUMS", "-also",
                                   "b2sum=B2SUMS", "-also", "xxh3sum=XXH3SUMS"},
                                  options));
    ASSERT_EQ(both.exit_status, 0) << both.err;
    EXPECT_EQ(both.err, "");
    const bool length = options.front() == "-l";
    EXPECT_EQ(both.out, Run(With({"sha256sum"}, length ? Names(options.begin() + 2,
                                                                options.end())
                                                          : options))
                            .out);
    EXPECT_EQ(ReadWholeFile(dir_ / "MD5SUMS"),
              Run(With({"md5sum"}, length ? Names(options.begin() + 2, options.end()) : options))
                  .out);
    EXPECT_EQ(ReadWholeFile(dir_ / "B2SUMS"), Run(With({"b2sum"}, options)).out);
    EXPECT_EQ(ReadWholeFile(dir_ / "XXH3SUMS"),
              Run(With({"xxh3sum"}, length ? Names(options.begin() + 2, options.end()) : options))
                  .out);
  }
}

// The operand "-" is standard input, read once, trimmed as without
// operands, and its line is in the output and in every list as in the runs
// of each command alone.
TEST_F(JobsAlsoTest, StandardInputIsInEveryList) {
  const std::string input = "\t some input\n  with lines \n\n";
  const Names kOptions[] = {
      {"tree/a", "-", "tree/sub/b c"},
      {"-tag", "-", "tree/a"},
      {"-z", "tree/a", "-"},
      {"-base64", "-tag", "-", "tree/large"},
      {"-jobs", "3", "tree/large", "-", "tree/a"},
  };
  for (const Names& options : kOptions) {
    SCOPED_TRACE(::testing::PrintToString(options));
    const Outcome both = Run(With({"sha256sum", "-also", "md5sum=MD5SUMS", "-also",
                                   "crc64nvmesum=CRCS"},
                                  options),
                             {}, input);
    ASSERT_EQ(both.exit_status, 0) << both.err;
    EXPECT_EQ(both.err, "");
    const Outcome alone = Run(With({"sha256sum"}, options), {}, input);
    EXPECT_NE(alone.out.find("-"), std::string::npos) << alone.out;
    EXPECT_EQ(both.out, alone.out);
    EXPECT_EQ(ReadWholeFile(dir_ / "MD5SUMS"), Run(With({"md5sum"}, options), {}, input).out);
    EXPECT_EQ(ReadWholeFile(dir_ / "CRCS"), Run(With({"crc64nvmesum"}, options), {}, input).out);
  }
}

// A list is never among the names, as it was or being written, even where
// the walk meets it.
TEST_F(JobsAlsoTest, TheListsAreNeverAmongTheNames) {
  dir_.WriteFile("tree/MD5SUMS", "an old list\n");
  const Outcome both = Run({"sha256sum", "-also", "md5sum=tree/MD5SUMS", "-r", "tree"});
  ASSERT_EQ(both.exit_status, 0) << both.err;
  EXPECT_EQ(both.out.find("MD5SUMS"), std::string::npos) << both.out;
  const std::string list = ReadWholeFile(dir_ / "tree/MD5SUMS");
  EXPECT_EQ(list.find("MD5SUMS"), std::string::npos) << list;
  EXPECT_NE(list.find("  tree/large\n"), std::string::npos) << list;
}

// Where no thread can start, the large file is read for every digest on the
// one thread, with the same lists.
TEST_F(JobsAlsoTest, ListsAreTheSameWhereNoThreadStarts) {
  const Names arguments = {"sha512sum", "-also", "crc32csum=CRCS", "-also", "sha1sum=SHA1SUMS",
                           "tree/large", "tree/a"};
  const Outcome threads = Run(arguments);
  const std::string crcs = ReadWholeFile(dir_ / "CRCS");
  const std::string sha1 = ReadWholeFile(dir_ / "SHA1SUMS");
  const Outcome alone =
      Run(arguments, {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_FAIL_THREADS=1"});
  EXPECT_EQ(alone.exit_status, 0) << alone.err;
  EXPECT_EQ(alone.out, threads.out);
  EXPECT_EQ(ReadWholeFile(dir_ / "CRCS"), crcs);
  EXPECT_EQ(ReadWholeFile(dir_ / "SHA1SUMS"), sha1);
  EXPECT_EQ(crcs, Run({"crc32csum", "tree/large", "tree/a"}).out);
}

TEST_F(JobsAlsoTest, MalformedListsAreRefused) {
  dir_.WriteFile("OUT", "");
  const struct {
    Names arguments;
    std::string message;
  } kCases[] = {
      {{"sha256sum", "-also", "md5sum", "tree/a"},
       "sha256sum: -also \"md5sum\" is not COMMAND=FILE\n"},
      {{"sha256sum", "-also", "=LIST", "tree/a"},
       "sha256sum: -also \"=LIST\" is not COMMAND=FILE\n"},
      {{"sha256sum", "-also", "md6sum=LIST", "tree/a"},
       "sha256sum: -also \"md6sum=LIST\": \"md6sum\" is no command\n"},
      {{"sha256sum", "-also", "md5sum=LIST", "-also", "b2sum=LIST", "tree/a"},
       "sha256sum: -also names the list \"LIST\" twice\n"},
      {{"sha256sum", "-also", "md5sum=OUT", "-also", "b2sum=./OUT", "tree/a"},
       "sha256sum: -also names the list \"./OUT\" twice\n"},
      // Two spellings of one place where no file is yet.
      {{"sha256sum", "-also", "md5sum=NEW", "-also", "b2sum=./NEW", "tree/a"},
       "sha256sum: -also names the list \"./NEW\" twice\n"},
      {{"sha256sum", "-also", "md5sum=tree/NEW", "-also", "b2sum=tree/sub/../NEW", "tree/a"},
       "sha256sum: -also names the list \"tree/sub/../NEW\" twice\n"},
      {{"sha256sum", "-c", "-also", "md5sum=LIST", "SUMS"},
       "sha256sum: -also is meaningless when verifying checksums\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    const Outcome outcome = Run(c.arguments);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(outcome.err.starts_with(c.message)) << outcome.err.substr(0, 200);
    EXPECT_EQ(outcome.exit_status, 2);
  }
}

// The file standard output writes to cannot be a list as well.
TEST_F(JobsAlsoTest, TheOutputsFileIsRefusedAsAList) {
  const Outcome shell = Execute({.program = "/bin/sh",
                                 .arguments = {"sh", "-c",
                                               "exec \"$0\" -also md5sum=OUT sha256sum tree/a >OUT",
                                               ProgramPath()},
                                 .directory = dir_.path()});
  EXPECT_TRUE(shell.err.starts_with(
      "multisum: -also \"OUT\" is the file standard output writes to\n"))
      << shell.err.substr(0, 200);
  EXPECT_EQ(shell.exit_status, 2);
}

// Also where standard output is a pipe, reached by its name in /dev.
TEST_F(JobsAlsoTest, TheOutputsPipeIsRefusedAsAList) {
  const Outcome outcome = Run({"sha256sum", "-also", "md5sum=/dev/stdout", "tree/a"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(outcome.err.starts_with(
      "sha256sum: -also \"/dev/stdout\" is the file standard output writes to\n"))
      << outcome.err.substr(0, 200);
  EXPECT_EQ(outcome.exit_status, 2);
}

// A list that cannot be written is told, with status 1, and nothing is
// digested; an old list stays as it was when the run fails later.
TEST_F(JobsAlsoTest, AListThatCannotBeMadeFailsTheRun) {
  const Outcome outcome = Run({"sha256sum", "-also", "md5sum=missing/LIST", "tree/a"});
  EXPECT_EQ(outcome.out, "");
  EXPECT_TRUE(outcome.err.starts_with("sha256sum: missing/LIST: ")) << outcome.err;
  EXPECT_EQ(outcome.exit_status, 1);
}

}  // namespace
}  // namespace multisum::test
