// -jobs through the real executable: whatever order the files finish in,
// standard output, standard error and the status are those of one job, and
// a refused line stops every job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/checksums.hpp"
#include "support/child_watch.hpp"
#include "support/fault_shim.hpp"
#include "support/process.hpp"
#include "support/sanitized.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

namespace fs = std::filesystem;

constexpr char kSetpriv[] = "/usr/bin/setpriv";

const char* const kManyJobs[] = {"2", "3", "8"};

// Bytes that differ from file to file and from place to place.
std::string Content(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xff);
  }
  return bytes;
}

// A tree with files of many sizes around the 8192-byte read, a few MiB,
// many small ones, a directory, a file nobody may read, names that a line
// must escape, and checksum lists of them with every outcome: OK, FAILED,
// unreadable, missing, improper lines and comments.
class JobsTest : public ::testing::Test {
 protected:
  JobsTest() : program_(dir_.LinkProgram("md5sum")) {
    const std::size_t sizes[] = {0, 1, 8191, 8192, 8193, 3 * 1024 * 1024 + 5};
    unsigned seed = 0;
    for (std::size_t size : sizes) AddFile("size" + std::to_string(size), size, ++seed);
    for (int i = 0; i < 40; ++i) AddFile("small/" + std::to_string(100 + i), 97 * i, ++seed);
    AddFile("back\\slash", 10, ++seed);
    AddFile("new\nline", 20, ++seed);
    AddFile("car\rreturn", 30, ++seed);
    AddFile("deep/er/file", 8192 * 3, ++seed);
    dir_.MakeDirectory("fx/a-directory");
    AddFile("locked", 100, ++seed);
    chmod((dir_ / "fx/locked").c_str(), 0);
    WriteLists();
  }

  void AddFile(const std::string& name, std::size_t size, unsigned seed) {
    const std::string content = Content(size, seed);
    dir_.WriteFile("fx/" + name, content);
    files_.push_back({name, Md5(content)});
  }

  // LIST: every file, a changed one, missing ones, the directory, improper
  // lines and comments, in the escaped form where a name needs it. ZLIST:
  // the same as NUL-ended records.
  void WriteLists() {
    std::string list = "# a comment\n";
    std::string zero_list;
    int n = 0;
    for (const auto& [name, hex] : files_) {
      const bool escaped = name.find_first_of("\\\n\r") != std::string::npos;
      std::string escaped_name;
      for (char c : name) {
        escaped_name += c == '\\' ? "\\\\" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
      }
      list += (escaped ? "\\" : "") + hex + "  " + escaped_name + "\n";
      zero_list += hex + "  " + name + std::string(1, '\0');
      if (++n % 7 == 0) list += "not a checksum line\n";
      if (n % 11 == 0) list += "\n";
    }
    list += std::string(32, '0') + "  size8192\n";         // FAILED
    list += Md5("") + "  missing-file\n";                  // missing
    list += Md5("") + "  a-directory\n";                   // unreadable
    list += "MD5 (size1) = " + files_[1].second + "\n";    // tagged
    list += "still not a checksum line\n";
    zero_list += std::string(32, 'f') + "  size0" + std::string(1, '\0');
    zero_list += Md5("") + "  missing-file" + std::string(1, '\0');
    dir_.WriteFile("fx/LIST", list);
    dir_.WriteFile("fx/ZLIST", zero_list);
    dir_.WriteFile("fx/GOOD", files_[0].second + "  size0\n" + files_[2].second + "  size8191\n");
  }

  // Runs md5sum with ARGUMENTS and then JOBS (none when empty) in the
  // fixture, its reads delayed at random so that files finish out of order,
  // standard error merged into standard output to keep their interleaving.
  // As root, the program runs without the rights that read every file.
  Outcome Run(const Names& arguments, const std::string& jobs,
              const std::optional<std::string>& input = std::nullopt,
              const Names& environment = {}) const {
    Names settings = {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_DELAY_READS=400"};
    settings.insert(settings.end(), environment.begin(), environment.end());
    Names all = {"md5sum"};
    if (!jobs.empty()) all.insert(all.end(), {"-jobs", jobs});
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::string program = program_;
    if (geteuid() == 0) {
      // The shim is preloaded into the program alone, through env, since
      // setpriv may not take a library built for the program.
      all.erase(all.begin());
      all.insert(all.begin(), program_);
      all.insert(all.begin(), settings.begin(), settings.end());
      all.insert(all.begin(), {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--",
                               "/usr/bin/env"});
      program = kSetpriv;
      settings.clear();
    }
    return Execute({.program = program,
                    .arguments = all,
                    .input = input,
                    .directory = dir_ / "fx",
                    .environment = settings,
                    .error_to_output = true});
  }

  // The run with each number of jobs writes exactly what one job writes.
  void ExpectSameAsOneJob(const Names& arguments,
                          const std::optional<std::string>& input = std::nullopt) const {
    const Outcome one = Run(arguments, "1", input);
    // A run that cannot start at all would be the same every time too.
    ASSERT_TRUE(one.exit_status == 0 || one.exit_status == 1) << one.out;
    const Outcome plain = Run(arguments, "", input);
    EXPECT_TRUE(plain.out == one.out) << "without -jobs";
    EXPECT_EQ(plain.exit_status, one.exit_status);
    for (const char* jobs : kManyJobs) {
      SCOPED_TRACE(std::string("-jobs ") + jobs);
      const Outcome many = Run(arguments, jobs, input);
      EXPECT_TRUE(many.out == one.out) << "one job:\n" << one.out << "\nmany:\n" << many.out;
      EXPECT_EQ(many.exit_status, one.exit_status);
      EXPECT_EQ(many.signal, 0);
    }
  }

  void SetUp() override {
    if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
    if (geteuid() == 0 && access(kSetpriv, X_OK) != 0) {
      GTEST_SKIP() << "root reads every file, and there is no setpriv to drop that right";
    }
  }

  TempDir dir_;
  std::string program_;
  std::vector<std::pair<std::string, std::string>> files_;  // name, MD5 of the content
};

TEST_F(JobsTest, FileDigestWritesWhatOneJobWrites) {
  const Names cases[] = {{"*", "small/*", "deep/er/*"},
                         {"-tag", "*", "small/*"},
                         {"-b", "*", "small/*"},
                         {"-z", "*", "small/*"},
                         {"-r", "."}};
  for (const Names& arguments : cases) {
    SCOPED_TRACE(arguments.front());
    ExpectSameAsOneJob(arguments);
  }
}

TEST_F(JobsTest, VerificationWritesWhatOneJobWrites) {
  const Names cases[] = {{"-c", "LIST"},
                         {"-c", "-w", "LIST"},
                         {"-c", "-w", "-quiet", "LIST"},
                         {"-c", "-status", "LIST"},
                         {"-c", "-w", "-ignore-missing", "LIST"},
                         {"-c", "-w", "-strict", "GOOD", "LIST", "no-such-list", "a-directory"},
                         {"-c", "-strict", "GOOD"},
                         {"-c", "-z", "ZLIST"},
                         {"-c", "-w", "-", "GOOD"}};
  for (const Names& arguments : cases) {
    std::string trace;
    for (const std::string& argument : arguments) trace += argument + " ";
    SCOPED_TRACE(trace);
    ExpectSameAsOneJob(arguments, ReadWholeFile(dir_ / "fx/LIST"));
  }
}

// The figures of the fixture itself, so that sameness is not sameness of
// nothing: every outcome is there, and the warnings sit between the lines.
TEST_F(JobsTest, FixtureHasEveryOutcome) {
  const Outcome outcome = Run({"-c", "-w", "LIST"}, "3");
  for (const char* expected :
       {": OK\n", "size8192: FAILED\n", "missing-file: FAILED open or read\n",
        "md5sum: a-directory: Is a directory\n", "md5sum: locked: Permission denied\n",
        "improperly formatted checksum line\n", "\\new\\nline: OK\n",
        "computed checksum did NOT match\n"}) {
    EXPECT_NE(outcome.out.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(outcome.exit_status, 1);
}

// Threads that cannot be started: the run goes on with those that did, or
// on the calling thread alone.
TEST_F(JobsTest, ThreadsThatCannotStartLeaveTheOutputAlone) {
  const Outcome one = Run({"-c", "-w", "LIST"}, "1");
  for (const char* first_failure : {"1", "2"}) {
    SCOPED_TRACE(std::string("thread starts fail from ") + first_failure);
    const Outcome many = Run({"-c", "-w", "LIST"}, "4", std::nullopt,
                             {std::string("MULTISUM_SHIM_FAIL_THREADS=") + first_failure});
    EXPECT_TRUE(many.out == one.out);
    EXPECT_EQ(many.exit_status, one.exit_status);
  }
}

// The standard-input digest has no files to share out: -jobs changes
// nothing there.
TEST_F(JobsTest, StandardInputDigestIgnoresJobs) {
  const Outcome outcome = Run({}, "8", " abc \n");
  EXPECT_EQ(outcome.out, Md5("abc") + "\n");
  EXPECT_EQ(outcome.exit_status, 0);
}

std::string WriteError(int error) {
  return std::string("md5sum: write error: ") + std::strerror(error) + "\n";
}

// A refused first line stops every job. The FIFO comes after more files
// than the largest run holds at once (8,192 items, whatever the jobs), so a run
// that went on after the refused line would open it: a helper opens its
// writing end as soon as the program opens it for reading, so such a run
// ends instead of waiting. A pipe without a reader ends the run by SIGPIPE
// under its default, whichever job's thread wrote the line.
TEST(JobsWriteFailure, RefusedLineStopsEveryJob) {
  TempDir dir;
  const std::string program = dir.LinkProgram("md5sum");
  std::string list;
  for (int i = 0; i < 8300; ++i) {
    const std::string name = std::to_string(10000 + i) + ".f";
    dir.WriteFile(name, name);
    list += Md5(name) + "  " + name + "\n";
  }
  dir.MakeFifo("z-fifo");
  list += Md5("") + "  z-fifo\n";
  dir.WriteFile("LIST", list);
  struct Sink {
    const char* what;
    int error;  // 0: ended by SIGPIPE
    std::string output_file;
    bool close_output;
    bool output_unread;
  };
  const Sink sinks[] = {{"full device", ENOSPC, "/dev/full", false, false},
                        {"closed output", EBADF, "", true, false},
                        {"pipe without a reader", 0, "", false, true}};
  const Names modes[] = {{"*.f", "z-fifo"}, {"-c", "LIST"}};
  for (const Sink& sink : sinks) {
    for (const Names& mode : modes) {
      for (const char* jobs : {"1", "2", "8"}) {
        SCOPED_TRACE(std::string(sink.what) + ", " + mode.front() + ", -jobs " + jobs);
        Names arguments = {"md5sum", "-jobs", jobs};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        bool fifo_opened = false;
        const Outcome outcome = Execute({.program = program,
                                         .arguments = arguments,
                                         .directory = dir.path(),
                                         .output_file = sink.output_file,
                                         .close_output = sink.close_output,
                                         .output_unread = sink.output_unread,
                                         .alongside = [&](pid_t pid) {
                                           const int writer = OpenWriter(pid, dir / "z-fifo");
                                           fifo_opened = writer >= 0;
                                           if (writer >= 0) close(writer);
                                         }});
        if (sink.error == 0) {
          EXPECT_EQ(outcome.err, "");
          EXPECT_EQ(outcome.signal, SIGPIPE);
        } else {
          EXPECT_EQ(outcome.err, WriteError(sink.error));
          EXPECT_EQ(outcome.exit_status, 1);
        }
        EXPECT_FALSE(fifo_opened);
      }
    }
  }
}

// Holds until PID has ended, or for MOST at the longest: a producer that
// stays silent while the run goes on.
void StaySilentUntilEnded(pid_t pid, std::chrono::seconds most) {
  const auto deadline = std::chrono::steady_clock::now() + most;
  while (State(pid) != 'Z' && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// After a refused line the run ends as soon as one job ends it, though a
// job waits in a read that would last: of the list, whose writer pauses for
// six seconds, or of a FIFO whose writer stays silent as long. The FIFO
// comes after a file that takes a moment to digest, so that another job has
// opened it by the time the line is refused.
TEST(JobsWriteFailure, RefusedLineEndsTheRunThoughAReadWaits) {
  TempDir dir;
  const std::string program = dir.LinkProgram("md5sum");
  dir.WriteFile("a", "abc");
  dir.WriteFile("b-large", "");
  fs::resize_file(dir / "b-large", std::uintmax_t{32} << 20);
  dir.MakeFifo("z-fifo");
  const std::string list_line = Md5("abc") + "  a\n";
  struct Sink {
    const char* what;
    int error;
    std::string output_file;
    bool output_unread;
  };
  const Sink sinks[] = {{"full device", ENOSPC, "/dev/full", false},
                        {"pipe without a reader, SIGPIPE ignored", EPIPE, "", true}};
  for (const Sink& sink : sinks) {
    for (const bool from_list : {true, false}) {
      for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(std::string(sink.what) + (from_list ? ", -c" : ", FIFO") + ", -jobs " + jobs);
        int list[2] = {-1, -1};
        ASSERT_EQ(pipe2(list, O_CLOEXEC), 0);
        const std::string lines = list_line + list_line;
        ASSERT_EQ(write(list[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
        Names arguments = {"md5sum", "-jobs", jobs};
        if (from_list) {
          arguments.push_back("-c");
        } else {
          arguments.insert(arguments.end(), {"b-large", "z-fifo"});
        }
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome = Execute({.program = program,
                                         .arguments = arguments,
                                         .input_fd = list[0],
                                         .directory = dir.path(),
                                         .keep_sigpipe_ignored = true,
                                         .output_file = sink.output_file,
                                         .output_unread = sink.output_unread,
                                         .alongside = [&](pid_t pid) {
                                           const int writer =
                                               from_list ? -1 : OpenWriter(pid, dir / "z-fifo");
                                           StaySilentUntilEnded(pid, std::chrono::seconds(6));
                                           if (writer >= 0) close(writer);
                                           close(list[1]);  // the list ends
                                         }});
        const auto took = std::chrono::steady_clock::now() - start;
        close(list[0]);
        EXPECT_EQ(outcome.err, WriteError(sink.error));
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_LT(took, std::chrono::seconds(2));
      }
    }
  }
}

// Low limits on descriptors or on the address space make several jobs wait
// for one another, never change what they write: no file loses its line,
// none fails for want of a descriptor or a buffer. The large files hold
// their descriptors and buffers long enough for the others to run short.
TEST(JobsLimits, ShortDescriptorsAndMemoryLeaveTheOutputAlone) {
  TempDir dir;
  const std::string program = dir.LinkProgram("md5sum");
  std::string list;
  for (int i = 0; i < 240; ++i) {
    std::string name(i % 60 == 0 ? "g" : "f");
    name += std::to_string(1000 + i);
    const std::string content = Content(i % 60 == 0 ? (1u << 20) + 7 : 37u * i, i);
    dir.WriteFile(name, content);
    list += Md5(content) + "  " + name + "\n";
  }
  dir.WriteFile("LIST", list);
  struct Limit {
    const char* what;
    long descriptors;
    long address_space;
  };
  const Limit limits[] = {{"6 descriptors", 6, 0},
                          {"9 descriptors", 9, 0},
                          {"40 MiB", 0, 40L << 20},
                          {"150 MiB", 0, 150L << 20}};
  const Names modes[] = {{"f*", "g*"}, {"-c", "LIST"}};
  // The sanitizers' runtime needs descriptors of its own (a pipe to probe
  // memory before a report) and reserves address space beyond any limit.
  if (kSanitized) GTEST_SKIP() << "the sanitizers take descriptors and address space of their own";
  for (const Limit& limit : limits) {
    for (const Names& mode : modes) {
      Outcome one;
      for (const char* jobs : {"1", "8", "64"}) {
        SCOPED_TRACE(std::string(limit.what) + ", " + mode.front() + ", -jobs " + jobs);
        Names arguments = {"md5sum", "-jobs", jobs};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        const Outcome outcome = Execute({.program = program,
                                         .arguments = arguments,
                                         .directory = dir.path(),
                                         .descriptor_limit = limit.descriptors,
                                         .address_space_limit = limit.address_space});
        if (std::string(jobs) == "1") {
          ASSERT_EQ(outcome.exit_status, 0) << outcome.err;
          ASSERT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 240);
          one = outcome;
          continue;
        }
        EXPECT_TRUE(outcome.out == one.out);
        EXPECT_EQ(outcome.err, one.err);
        EXPECT_EQ(outcome.exit_status, one.exit_status);
      }
    }
  }
}

// An audit's state is created after the jobs have digested the unlisted
// names, and its lines are written by whichever job delivers them: with
// enough files that it goes out in many writes during the run, it is the
// state one job writes, and the next audit trusts it the same way.
TEST(JobsState, AuditWritesItsStateFromTheJobs) {
  TempDir dir;
  const std::string program = dir.LinkProgram("md5sum");
  std::string list;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = std::string("f").append(std::to_string(10000 + i));
    dir.WriteFile(name, name);
    list += Md5(name) + "  " + name + "\n";
  }
  dir.WriteFile("SUMS", list);
  dir.WriteFile("new", "new");
  const auto audit = [&](const char* jobs, const char* option) {
    return Execute({.program = program,
                    .arguments = {"md5sum", "-jobs", jobs, "-audit", "SUMS", option, "-r", "."},
                    .directory = dir.path()});
  };
  std::optional<Outcome> first[2];
  std::optional<Outcome> trusted[2];
  for (int one = 0; one < 2; ++one) {
    fs::remove(dir / "SUMS.multisum-state");
    first[one] = audit(one == 0 ? "1" : "4", "-state");
    trusted[one] = audit("1", "-trust");
  }
  EXPECT_TRUE(first[1]->out == first[0]->out) << "the report of -jobs 4 differs";
  EXPECT_EQ(first[1]->err, first[0]->err);
  EXPECT_EQ(first[1]->exit_status, first[0]->exit_status);
  EXPECT_NE(trusted[0]->out.find("UNCHANGED"), std::string::npos);
  EXPECT_TRUE(trusted[1]->out == trusted[0]->out) << "the state -jobs 4 wrote is trusted otherwise";
  EXPECT_EQ(trusted[1]->err, trusted[0]->err);
}

// A bad number of jobs is a bad command line, in every mode.
TEST(JobsCommandLine, BadNumbersAreRefused) {
  TempDir dir;
  const std::string program = dir.LinkProgram("md5sum");
  dir.WriteFile("a", "abc");
  const Names cases[] = {{"-jobs", "x"},      {"-jobs=-1"},  {"-j", "1025"},
                         {"-jobs=99999999999"}, {"-jobs="},    {"--jobs", " 2"},
                         {"-jobs=+2"},        {"-j=0x2"},    {"-jobs", "2.0"}};
  for (const Names& options : cases) {
    for (const Names& operands : {Names{"a"}, Names{}, Names{"-c", "a"}}) {
      Names arguments = {"md5sum"};
      arguments.insert(arguments.end(), options.begin(), options.end());
      arguments.insert(arguments.end(), operands.begin(), operands.end());
      const Outcome outcome = Execute({.program = program,
                                       .arguments = arguments,
                                       .input = "abc",
                                       .directory = dir.path()});
      const std::string value = options.size() > 1 ? options[1] : options[0].substr(options[0].find('=') + 1);
      const std::string name = options[0].substr(0, options[0].find('=')).substr(options[0][1] == '-' ? 2 : 1);
      SCOPED_TRACE(options[0] + " " + value);
      EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1),
                "invalid value \"" + value + "\" for -" + name +
                    ": not a number of jobs from 0 to 1024\n");
      EXPECT_NE(outcome.err.find("\n  -jobs N\n"), std::string::npos);
      EXPECT_EQ(outcome.out, "");
      EXPECT_EQ(outcome.exit_status, 2);
    }
  }
}

TEST(JobsCommandLine, GoodNumbersInEveryForm) {
  TempDir dir;
  const std::string program = dir.LinkProgram("md5sum");
  dir.WriteFile("a", "abc");
  for (const Names& options : {Names{"-jobs", "0"}, Names{"-j=2"}, Names{"--jobs=007"},
                               Names{"-j", "1024"}}) {
    Names arguments = {"md5sum"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back("a");
    const Outcome outcome =
        Execute({.program = program, .arguments = arguments, .directory = dir.path()});
    EXPECT_EQ(outcome.out, Md5("abc") + "  a\n") << options[0];
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exit_status, 0);
  }
}

// A list of a million lines, 47 MB, is read a few lines ahead of the
// report, not held: memory stays that of the jobs and their buffers. One
// line in ten thousand names a file; the others name files that do not
// exist, which -ignore-missing passes over, so every line goes through the
// jobs but opens nothing.
TEST(JobsMemory, MillionLineListKeepsMemorySmall) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' own memory is no measure of the program's";
  TempDir dir;
  const std::string program = dir.LinkProgram("md5sum");
  constexpr int kLines = 1000000;
  constexpr int kFileEvery = 10000;
  // Written a line at a time: the child's peak counts what the test holds
  // when it forks.
  {
    std::ofstream list(dir / "LIST", std::ios::binary);
    const std::string missing = Md5("") + "  gone/";
    char number[16];
    for (int i = 0; i < kLines; ++i) {
      if (i % kFileEvery == 0) {
        const std::string name = std::to_string(i) + ".f";
        dir.WriteFile(name, name);
        list << Md5(name) << "  " << name << "\n";
      } else {
        std::snprintf(number, sizeof number, "%07d\n", i);
        list << missing << number;
      }
    }
  }
  const Outcome outcome = Execute({.program = program,
                                   .arguments = {"md5sum", "-jobs", "8", "-quiet", "-ignore-missing",
                                                 "-c", "LIST"},
                                   .directory = dir.path()});
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_LT(outcome.peak_rss_kib, 16 * 1024);
}

}  // namespace
}  // namespace multisum::test
