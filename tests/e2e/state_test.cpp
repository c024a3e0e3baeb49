// A state beside a list through the real executable: rot told from edits,
// files left unread only where their status proves them unchanged, a state
// that does not serve ignored, a scrub that covers the list over runs, and
// the pair of list and state whole whatever ends an update.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/checksums.hpp"
#include "support/child_watch.hpp"
#include "support/fault_shim.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace multisum::test {
namespace {

// PREFIX followed by NUMBER in decimal: the names of a numbered fixture.
std::string Numbered(std::string_view prefix, int number) {
  std::string name(prefix);
  name += std::to_string(number);
  return name;
}

// Temporaries as a file system without unnamed files has them, which a
// signal must remove (the fault shim refuses the unnamed ones).
const std::vector<std::string> kNamedTemporaries = {"LD_PRELOAD=" FAULT_SHIM,
                                                    "MULTISUM_SHIM_NO_TMPFILE=1"};

struct stat StatusOf(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status;
}

// Rot: other bytes of the same length, the times set back as they were.
void Rot(const TempDir& dir, const std::string& name, const std::string& content) {
  const struct stat before = StatusOf(dir / name);
  const int fd = open((dir / name).c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
  close(fd);
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
}

// A time a little in the past, so that a file written now is not in the
// tick of the reading that follows.
void Age(const TempDir& dir, const std::string& name) {
  const timespec times[2] = {{1600000000, 0}, {1600000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir / name).c_str(), times, 0), 0);
}

class StateTest : public ::testing::Test {
 protected:
  // A tree a, b, c and its list, every file aged.
  StateTest() {
    for (const char* name : {"a", "b", "c"}) {
      dir_.WriteFile(name, std::string("content of ") + name);
      Age(dir_, name);
    }
    dir_.WriteFile("SUMS", Md5Line("a", "content of a") + Md5Line("b", "content of b") +
                               Md5Line("c", "content of c"));
    // The change times are now; a trusting run reads a file until its
    // recorded change time lies before the tick of its reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }

  Outcome Run(Names arguments, std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), "md5sum");
    return Execute({.program = program_,
                    .arguments = arguments,
                    .directory = dir_.path(),
                    .environment = std::move(environment)});
  }

  std::string State() const { return ReadWholeFile(dir_ / "SUMS.multisum-state"); }

  // md5sum ARGUMENTS slowed to about ten files a second, killed once its
  // journal holds BYTES bytes: a run ended at a known point of its journal.
  Outcome KillOnceTheJournalHolds(Names arguments, off_t bytes) {
    arguments.insert(arguments.begin(), "md5sum");
    return Execute(
        {.program = program_,
         .arguments = arguments,
         .directory = dir_.path(),
         .environment = {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_DELAY_READS=100000"},
         .alongside = [&](pid_t pid) {
           EXPECT_TRUE(WaitFor([&] {
             struct stat journal {};
             return stat((dir_ / "SUMS.multisum-journal").c_str(), &journal) == 0 &&
                    journal.st_size >= bytes;
           }));
           kill(pid, SIGKILL);
         }});
  }

  // In place of a, b and c, COUNT aged files f10, f11... of 20000 bytes
  // each, listed in SUMS, and their state made.
  void MakeStateOfFiles(int count) {
    for (const char* name : {"a", "b", "c"}) unlink((dir_ / name).c_str());
    std::string list;
    for (int i = 0; i < count; ++i) {
      const std::string name = Numbered("f", 10 + i);
      const std::string content(20000, static_cast<char>('a' + i % 26));
      dir_.WriteFile(name, content);
      Age(dir_, name);
      list += Md5Line(name, content);
    }
    dir_.WriteFile("SUMS", list);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(Run({"-audit", "SUMS", "-state", "-quiet", "-r", "."}).exit_status, 0);
  }

  TempDir bin_;
  std::string program_ = bin_.LinkProgram("md5sum");
  TempDir dir_;
};

TEST_F(StateTest, WithoutAStateNothingChanges) {
  Rot(dir_, "b", "CONTENT OF b");
  const Outcome outcome = Run({"-audit", "SUMS", "a", "b", "c"});
  EXPECT_EQ(outcome.out, "a: OK\nb: FAILED\nc: OK\n");
  EXPECT_EQ(outcome.exit_status, 1);
  EXPECT_FALSE(access((dir_ / "SUMS.multisum-state").c_str(), F_OK) == 0);
}

TEST_F(StateTest, TellsRotFromAnEditWithAStatusOfItsOwn) {
  const Outcome made = Run({"-audit", "SUMS", "-state", "a", "b", "c"});
  EXPECT_EQ(made.out, "a: OK\nb: OK\nc: OK\n");
  EXPECT_EQ(made.exit_status, 0) << made.err;
  Rot(dir_, "b", "CONTENT OF b");
  dir_.WriteFile("c", "an edit of c");
  for (const char* jobs : {"1", "4"}) {
    const Outcome outcome = Run({"-jobs", jobs, "-audit", "SUMS", "a", "b", "c"});
    EXPECT_EQ(outcome.out, "a: OK\nb: CORRUPT\nc: CHANGED\n") << jobs;
    EXPECT_EQ(outcome.err,
              "md5sum: WARNING: 1 listed file is CORRUPT\n"
              "md5sum: WARNING: 1 listed file was CHANGED\n");
    EXPECT_EQ(outcome.exit_status, 3);
  }
  // An edit alone fails as every finding does.
  dir_.WriteFile("SUMS", Md5Line("a", "content of a") + Md5Line("b", "CONTENT OF b") +
                             Md5Line("c", "content of c"));
  const Outcome edited = Run({"-audit", "SUMS", "-state", "a", "b", "c"});
  EXPECT_EQ(edited.exit_status, 1);
}

TEST_F(StateTest, TrustingAuditNeverSaysOkForAFileItDidNotRead) {
  ASSERT_EQ(Run({"-audit", "SUMS", "-state", "a", "b", "c"}).exit_status, 0);
  dir_.WriteFile("c", "an edit of c");
  const Outcome outcome = Run({"-audit", "SUMS", "-trust", "a", "b", "c"});
  EXPECT_EQ(outcome.out, "a: UNCHANGED\nb: UNCHANGED\nc: CHANGED\n");
  EXPECT_EQ(outcome.err,
            "md5sum: WARNING: 1 listed file was CHANGED\n"
            "md5sum: 2 listed files were UNCHANGED and not read\n");
  const Outcome quiet = Run({"-audit", "SUMS", "-trust", "-quiet", "a", "b", "c"});
  EXPECT_EQ(quiet.out, "c: CHANGED\n");
}

TEST_F(StateTest, FileChangedInTheTickOfItsReadingIsReadNotTrusted) {
  // Its modification time is no earlier than the tick of the reading that
  // records it, as for a write in that tick, whatever the scheduler does:
  // the record proves nothing.
  const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "a").c_str(), later, 0), 0);
  ASSERT_EQ(Run({"-audit", "SUMS", "-state", "a", "b", "c"}).exit_status, 0);
  const Outcome outcome = Run({"-audit", "SUMS", "-trust", "a", "b", "c"});
  EXPECT_TRUE(outcome.out.starts_with("a: ")) << outcome.out;
  EXPECT_NE(outcome.out.substr(0, 13), "a: UNCHANGED\n") << outcome.out;
}

TEST_F(StateTest, StateThatDoesNotServeIsIgnoredAndEverythingRead) {
  ASSERT_EQ(Run({"-audit", "SUMS", "-state", "a", "b", "c"}).exit_status, 0);
  const std::string good = State();
  struct Case {
    const char* what;
    std::string state;
    const char* words;
  } cases[] = {
      {"truncated", good.substr(0, good.rfind("end ")), "is truncated"},
      {"cut within a record", good.substr(0, good.size() / 2), "is damaged"},
      {"garbage", "photos/a.jpg\n", "is not a state"},
      {"damaged", good.substr(0, 60) + "X" + good.substr(61), "is damaged"},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("SUMS.multisum-state", c.state);
    const Outcome outcome = Run({"-audit", "SUMS", "-trust", "a", "b", "c"});
    EXPECT_EQ(outcome.out, "a: OK\nb: OK\nc: OK\n") << c.what;
    EXPECT_EQ(outcome.err, std::string("md5sum: ") + (dir_ / "SUMS.multisum-state") + ": " +
                               c.words + ": ignored, every listed file is read\n")
        << c.what;
    // Written anew, it serves again.
    EXPECT_EQ(Run({"-audit", "SUMS", "-trust", "a", "b", "c"}).out,
              "a: UNCHANGED\nb: UNCHANGED\nc: UNCHANGED\n")
        << c.what;
  }
  // The state of another list: bound to the list's exact bytes.
  dir_.WriteFile("SUMS", Md5Line("a", "content of a") + Md5Line("b", "content of b"));
  const Outcome outcome = Run({"-audit", "SUMS", "-trust", "a", "b"});
  EXPECT_EQ(outcome.out, "a: OK\nb: OK\n");
  EXPECT_NE(outcome.err.find("is the state of another list"), std::string::npos);
  // Removed: everything is read, and a new one made only when asked for.
  unlink((dir_ / "SUMS.multisum-state").c_str());
  EXPECT_EQ(Run({"-audit", "SUMS", "a", "b"}).out, "a: OK\nb: OK\n");
  EXPECT_NE(access((dir_ / "SUMS.multisum-state").c_str(), F_OK), 0);
}

TEST_F(StateTest, CopiedWithItsListTheStateStillServes) {
  ASSERT_EQ(Run({"-audit", "SUMS", "-state", "a", "b", "c"}).exit_status, 0);
  ASSERT_EQ(system(("cp -p " + (dir_ / "SUMS") + " " + (dir_ / "SUMS.multisum-state") + " " +
                    dir_.path() + "/../ && mv " + dir_.path() + "/../SUMS " + (dir_ / "COPY") +
                    " && mv " + dir_.path() + "/../SUMS.multisum-state " +
                    (dir_ / "COPY.multisum-state"))
                       .c_str()),
            0);
  const Outcome outcome = Run({"-audit", "COPY", "-trust", "a", "b", "c"});
  EXPECT_EQ(outcome.out, "a: UNCHANGED\nb: UNCHANGED\nc: UNCHANGED\n") << outcome.err;
}

// The records of a state without the time of each reading, which differs
// from run to run.
std::string RecordsWithoutReadings(const std::string& state) {
  std::string kept;
  std::size_t start = 0;
  for (std::size_t end; (end = state.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = state.substr(start, end - start);
    std::size_t verified = 0;
    for (int blank = 0; blank < 6 && verified != std::string::npos; ++blank) {
      verified = line.find(' ', verified + 1);
    }
    if (line.starts_with("multisum ") || line.starts_with("end ") || verified == std::string::npos) {
      continue;
    }
    kept += line.substr(0, verified) + line.substr(line.find(' ', verified + 1)) + "\n";
  }
  return kept;
}

// Several jobs with the report in a regular file begin the last pass
// before the walk and the list are read whole: with a state that serves,
// the report, the state left and its readings are those of one job, for a
// list in order and for one out of order, which makes the pass and the
// state begin again.
TEST_F(StateTest, AuditBegunEarlyKeepsTheStateOfOneJob) {
  std::string list;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = Numbered(Numbered("t/d", i / 100 + 10) + "/f", i + 1000);
    dir_.WriteFile(name, name);
    Age(dir_, name);
    list += Md5Line(name, name);
  }
  for (const bool in_order : {true, false}) {
    SCOPED_TRACE(in_order ? "in order" : "out of order");
    // Out of order, a line from the middle is moved to the end: the pass
    // begun early meets half the entries before it finds out.
    const std::size_t middle = list.size() / 2;
    const std::size_t moved = list.rfind('\n', middle) + 1;
    const std::size_t moved_end = list.find('\n', middle) + 1;
    dir_.WriteFile("TREE", in_order ? list
                                    : list.substr(0, moved) + list.substr(moved_end) +
                                          list.substr(moved, moved_end - moved));
    std::filesystem::remove(dir_ / "TREE.multisum-state");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ASSERT_EQ(Run({"-audit", "TREE", "-state", "-quiet", "-r", "t"}).exit_status, 0);
    const std::string made = ReadWholeFile(dir_ / "TREE.multisum-state");
    Rot(dir_, "t/d12/f1200", "t/d12/f120X");
    dir_.WriteFile("t/d20/f2000", "an edit");
    std::string reports[2];
    std::string states[2];
    for (const unsigned jobs : {1U, 2U}) {
      dir_.WriteFile("TREE.multisum-state", made);
      const std::string report = bin_ / "REPORT";
      bin_.WriteFile("REPORT", "");
      const Outcome outcome =
          Execute({.program = program_,
                   .arguments = {"md5sum", "-jobs", std::to_string(jobs), "-audit", "TREE",
                                 "-r", "t"},
                   .directory = dir_.path(),
                   .output_file = report,
                   .error_to_output = true});
      reports[jobs - 1] = ReadWholeFile(report).append("exit ").append(std::to_string(outcome.exit_status));
      states[jobs - 1] = ReadWholeFile(dir_ / "TREE.multisum-state");
      EXPECT_FALSE(access((dir_ / "TREE.multisum-journal").c_str(), F_OK) == 0) << jobs;
    }
    EXPECT_EQ(reports[1], reports[0]);
    EXPECT_NE(reports[0].find("t/d12/f1200: CORRUPT\n"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("t/d20/f2000: CHANGED\n"), std::string::npos);
    EXPECT_EQ(RecordsWithoutReadings(states[1]), RecordsWithoutReadings(states[0]));
    EXPECT_NE(states[1], made) << "the readings are recorded";
    // The state left serves: a trusting audit reads only what changed.
    const Outcome trusted = Run({"-audit", "TREE", "-trust", "-quiet", "-r", "t"});
    EXPECT_EQ(trusted.out, "t/d12/f1200: CORRUPT\nt/d20/f2000: CHANGED\n") << trusted.err;
    dir_.WriteFile("t/d12/f1200", "t/d12/f1200");
    dir_.WriteFile("t/d20/f2000", "t/d20/f2000");
    Age(dir_, "t/d12/f1200");
    Age(dir_, "t/d20/f2000");
  }
}

TEST_F(StateTest, NeitherTheStateNorItsTemporaryIsAmongTheNames) {
  ASSERT_EQ(Run({"-update", "SUMS", "-state", "-r", "."}).exit_status, 0);
  const Outcome outcome = Run({"-audit", "SUMS", "-trust", "-r", "."});
  EXPECT_EQ(outcome.out, "a: UNCHANGED\nb: UNCHANGED\nc: UNCHANGED\n") << outcome.err;
  EXPECT_EQ(outcome.exit_status, 0);
}

TEST_F(StateTest, UpdateRewritesOnlyChangedLinesAndKeepsCorruptOnes) {
  ASSERT_EQ(Run({"-update", "SUMS", "-state", "a", "b", "c"}).exit_status, 0);
  dir_.WriteFile("c", "an edit of c");
  Rot(dir_, "b", "CONTENT OF b");
  dir_.WriteFile("d", "new");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const Outcome outcome = Run({"-update", "SUMS", "a", "b", "c", "d"});
  EXPECT_EQ(outcome.out, "b: CORRUPT\nc: CHANGED\nd: ADDED\n");
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"),
            Md5Line("a", "content of a") + Md5Line("b", "content of b") +
                Md5Line("c", "an edit of c") + Md5Line("d", "new"));
  // The audit still says CORRUPT; an update leaves it be until asked.
  EXPECT_EQ(Run({"-audit", "SUMS", "-trust", "a", "b", "c", "d"}).out,
            "a: UNCHANGED\nb: CORRUPT\nc: UNCHANGED\nd: UNCHANGED\n");
  // Read again as its status is not the good one, and still kept.
  EXPECT_EQ(Run({"-update", "SUMS", "a", "b", "c", "d"}).out, "b: CORRUPT\n");
  EXPECT_EQ(Run({"-update", "SUMS", "-accept-corrupt", "a", "b", "c", "d"}).out, "b: CHANGED\n");
  EXPECT_EQ(Run({"-audit", "SUMS", "a", "b", "c", "d"}).out, "a: OK\nb: OK\nc: OK\nd: OK\n");
}

// Where the state is first made, a file whose content no longer matches
// its line has no record to tell rot from an edit: its line stays, and
// each update says so, until the user accepts the present content.
TEST_F(StateTest, UpdateKeepsALineNoRecordCanJudgeUntilAccepted) {
  dir_.WriteFile("b", "other content of b");
  Age(dir_, "b");
  for (int run = 0; run < 2; ++run) {
    const Outcome outcome = Run({"-update", "SUMS", "-state", "a", "b", "c"});
    EXPECT_EQ(outcome.out, "b: FAILED\n") << run;
    EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), Md5Line("a", "content of a") +
                                                Md5Line("b", "content of b") +
                                                Md5Line("c", "content of c"));
  }
  EXPECT_EQ(Run({"-update", "SUMS", "-accept-corrupt", "a", "b", "c"}).out, "b: CHANGED\n");
  EXPECT_EQ(Run({"-audit", "SUMS", "a", "b", "c"}).out, "a: OK\nb: OK\nc: OK\n");
}

TEST_F(StateTest, FileWrittenWhileItIsReadIsNeverCorrupt) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  const std::string big(4 << 20, 'x');
  dir_.WriteFile("big", big);
  Age(dir_, "big");
  dir_.WriteFile("SUMS", Md5Line("big", big));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(Run({"-audit", "SUMS", "-state", "big"}).exit_status, 0);
  // A writer rewrites the bytes in place, the size unchanged, all the
  // while the reads, slowed down, go on.
  bool stop = false;
  std::thread writer([&] {
    const int fd = open((dir_ / "big").c_str(), O_WRONLY);
    for (char byte = 'a'; !stop; byte = byte == 'z' ? 'a' : static_cast<char>(byte + 1)) {
      for (off_t at = 0; at < static_cast<off_t>(big.size()) && !stop; at += 65536) {
        if (pwrite(fd, &byte, 1, at) != 1) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
  });
  const Outcome outcome = Run({"-audit", "SUMS", "big"},
                              {"LD_PRELOAD=" FAULT_SHIM, "MULTISUM_SHIM_DELAY_READS=2000"});
  stop = true;
  writer.join();
  EXPECT_TRUE(outcome.out == "big: CHANGING\n" || outcome.out == "big: CHANGED\n")
      << outcome.out;
  EXPECT_NE(outcome.exit_status, 3);
}

TEST_F(StateTest, ScrubCoversTheWholeListOverRepeatedRuns) {
  for (const char* name : {"a", "b", "c"}) unlink((dir_ / name).c_str());
  std::string list;
  for (int i = 0; i < 20; ++i) {
    const std::string name = Numbered("f", 10 + i);
    dir_.WriteFile(name, std::string(1000, static_cast<char>('a' + i)));
    Age(dir_, name);
    list += Md5Line(name, std::string(1000, static_cast<char>('a' + i)));
  }
  dir_.WriteFile("SUMS", list);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ASSERT_EQ(Run({"-audit", "SUMS", "-state", "-quiet", "-r", "."}).exit_status, 0);
  std::vector<int> reads(20, 0);
  for (int night = 0; night < 4; ++night) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Outcome outcome = Run({"-audit", "SUMS", "-scrub", "25", "-r", "."});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "md5sum: 15 listed files wait for a later scrub\n");
    for (int i = 0; i < 20; ++i) {
      if (outcome.out.find(Numbered("f", 10 + i) + ": OK\n") != std::string::npos) {
        ++reads[i];
      }
    }
  }
  EXPECT_EQ(reads, std::vector<int>(20, 1));
}

// The reading time of each record of STATE, in its order, as written.
std::vector<std::string> ReadingTimes(const std::string& state) {
  std::vector<std::string> times;
  std::size_t start = state.find('\n') + 1;
  while (start < state.size() && !std::string_view(state).substr(start).starts_with("end ")) {
    const std::size_t end = state.find('\n', start);
    std::string_view record = std::string_view(state).substr(start, end - start);
    for (int field = 0; field < 6; ++field) record.remove_prefix(record.find(' ') + 1);
    times.emplace_back(record.substr(0, record.find(' ')));
    start = end + 1;
  }
  return times;
}

// A scrub killed half-way keeps the readings it recorded: the next run
// folds them into the state, and the nights after it read the files the
// killed one did not get to first, covering the list in fewer nights.
TEST_F(StateTest, ScrubKilledHalfWayKeepsTheReadingsItRecorded) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  constexpr int kFiles = 40;
  ASSERT_NO_FATAL_FAILURE(MakeStateOfFiles(kFiles));
  const std::string first_reading = ReadingTimes(State()).front();
  // Slowed down to about ten files a second, killed once it has recorded
  // some of its readings: its first line and a piece, a record and its check.
  const Outcome killed =
      KillOnceTheJournalHolds({"-audit", "SUMS", "-scrub", "100", "-r", "."}, 300);
  ASSERT_EQ(killed.signal, SIGKILL);
  // A run that reads nothing folds the journal in.
  ASSERT_EQ(Run({"-audit", "SUMS", "-trust", "-quiet", "-r", "."}).exit_status, 0);
  EXPECT_NE(access((dir_ / "SUMS.multisum-journal").c_str(), F_OK), 0);
  const std::vector<std::string> times = ReadingTimes(State());
  ASSERT_EQ(times.size(), static_cast<std::size_t>(kFiles));
  std::vector<bool> read(kFiles, false);
  int recorded = 0;
  for (int i = 0; i < kFiles; ++i) {
    if (times[i] == first_reading) continue;
    read[i] = true;
    ++recorded;
  }
  EXPECT_GE(recorded, 1);
  // Nights of a quarter each read only files it had not recorded, until
  // every file is read.
  const int nights = (kFiles - recorded + kFiles / 4 - 1) / (kFiles / 4);
  for (int night = 0; night < nights; ++night) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const Outcome outcome = Run({"-audit", "SUMS", "-scrub", "25", "-r", "."});
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    for (int i = 0; i < kFiles; ++i) {
      if (outcome.out.find(Numbered("f", 10 + i) + ": OK\n") == std::string::npos) continue;
      if (night + 1 < nights) {
        EXPECT_FALSE(read[i]) << "f" << 10 + i << " read again";
      }
      read[i] = true;
    }
  }
  EXPECT_EQ(std::count(read.begin(), read.end(), true), kFiles);
}

// An audit that reads every file journals only what its reading changed
// besides the time: killed half-way, it keeps the rot it found, while the
// good readings it made, which the next such audit makes again, were never
// written.
TEST_F(StateTest, AuditKilledHalfWayKeepsTheRotItFoundAndNoTimeOfAGoodReading) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  constexpr int kFiles = 40;
  ASSERT_NO_FATAL_FAILURE(MakeStateOfFiles(kFiles));
  Rot(dir_, "f10", std::string(20000, 'z'));
  // Slowed down to about ten files a second, killed once the piece that
  // holds the rot is written, a second after it was found.
  const Outcome killed = KillOnceTheJournalHolds({"-audit", "SUMS", "-r", "."}, 200);
  ASSERT_EQ(killed.signal, SIGKILL);
  EXPECT_NE(killed.out.find("f10: CORRUPT\n"), std::string::npos) << killed.out;
  // Past its first line: f10's record, marked CORRUPT, and the check of
  // the piece; no record of the files found OK after it.
  const std::string journal = ReadWholeFile(dir_ / "SUMS.multisum-journal");
  const std::string records = journal.substr(journal.find('\n') + 1);
  ASSERT_EQ(records.size(), 2u * 72u);
  EXPECT_EQ(records.substr(0, 2), "rc");
  EXPECT_EQ(records[72], 'k');
}

// An update that first makes the state of a list reads every file; killed
// half-way, it keeps the readings it recorded, which the next run folds in:
// those files are trusted, not read again.
TEST_F(StateTest, UpdateKilledWhileItMakesTheStateKeepsItsReadings) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  for (const char* name : {"a", "b", "c"}) unlink((dir_ / name).c_str());
  constexpr int kFiles = 40;
  std::string list;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = Numbered("f", 10 + i);
    dir_.WriteFile(name, name);
    Age(dir_, name);
    list += Md5Line(name, name);
  }
  dir_.WriteFile("SUMS", list);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const Outcome killed = KillOnceTheJournalHolds({"-update", "SUMS", "-state", "-r", "."}, 300);
  ASSERT_EQ(killed.signal, SIGKILL);
  EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), list);
  const Outcome next = Run({"-audit", "SUMS", "-trust", "-quiet", "-r", "."});
  EXPECT_EQ(next.exit_status, 0) << next.err;
  EXPECT_TRUE(next.err.find(" listed files were UNCHANGED and not read\n") != std::string::npos ||
              next.err.find(" listed file was UNCHANGED and not read\n") != std::string::npos)
      << next.err;
}

TEST_F(StateTest, KilledUpdateLeavesAMatchingPairOrOneThatIsIgnored) {
  for (const char* name : {"a", "b", "c"}) unlink((dir_ / name).c_str());
  std::string list;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = Numbered("m", 1000 + i);
    dir_.WriteFile(name, name);
    list += Md5Line(name, name);
  }
  dir_.WriteFile("SUMS", list);
  ASSERT_EQ(Run({"-update", "SUMS", "-state", "-r", "."}).exit_status, 0);
  std::mt19937 random(11);
  for (int round = 0; round < 12; ++round) {
    dir_.WriteFile(Numbered("m", 1000 + round * 7), Numbered("edit ", round));
    const std::string old_list = ReadWholeFile(dir_ / "SUMS");
    const auto delay = std::chrono::microseconds(random() % 20000);
    const Outcome killed =
        Execute({.program = program_,
                 .arguments = {"md5sum", "-update", "SUMS", "-r", "."},
                 .directory = dir_.path(),
                 .alongside = [&](pid_t pid) {
                   std::this_thread::sleep_for(delay);
                   kill(pid, SIGKILL);
                 }});
    const std::string new_list = ReadWholeFile(dir_ / "SUMS");
    // Whatever the moment, the next audit gives no wrong verdict: every
    // file that is as listed is OK or UNCHANGED.
    const Outcome audit = Run({"-audit", "SUMS", "-trust", "-r", "."});
    EXPECT_EQ(audit.out.find("CORRUPT"), std::string::npos) << round;
    EXPECT_TRUE(audit.exit_status == 0 || audit.exit_status == 1) << audit.err;
    if (new_list == old_list && killed.signal == SIGKILL) {
      EXPECT_NE(audit.out.find(": CHANGED\n"), std::string::npos) << round;
    }
    (void)killed;
  }
}

// A FIFO among the new names holds the update while the temporaries of
// both the list and its state are written: a signal that ends it removes
// both, and the pair stays as it was.
TEST_F(StateTest, SignalLeavesNoTemporaryOfTheListOrOfItsState) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  ASSERT_EQ(Run({"-update", "SUMS", "-state", "a", "b", "c"}).exit_status, 0);
  const std::string list = ReadWholeFile(dir_ / "SUMS");
  const std::string state = State();
  dir_.MakeFifo("f");
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    for (const char* jobs : {"1", "2"}) {
      const Outcome outcome = Execute({.program = program_,
                                       .arguments = {"md5sum", "-jobs", jobs, "-update", "SUMS",
                                                     "a", "b", "c", "f"},
                                       .directory = dir_.path(),
                                       .environment = kNamedTemporaries,
                                       .alongside = [&](pid_t pid) {
                                         // In the open of the FIFO with one
                                         // job; with several, a worker opens
                                         // it without waiting and waits for
                                         // its writer in the first read.
                                         EXPECT_TRUE(WaitFor([&] {
                                           return SomeThreadWaitsIn(pid, SYS_openat) ||
                                                  SomeThreadWaitsIn(pid, SYS_ppoll);
                                         }));
                                         kill(pid, signal_number);
                                       }});
      EXPECT_EQ(outcome.signal, signal_number) << jobs;
      EXPECT_EQ(Entries(dir_.path()), (Names{"SUMS", "SUMS.multisum-state", "a", "b", "c", "f"}))
          << signal_number << " with " << jobs << " jobs";
      EXPECT_EQ(ReadWholeFile(dir_ / "SUMS"), list);
      EXPECT_EQ(State(), state);
    }
  }
}

// A signal that comes as the list and its state go into place waits until
// both are there: the run ends with status 0, the pair matching.
TEST_F(StateTest, SignalAsTheListAndItsStateGoIntoPlaceWaits) {
  if (!kFaultShimReachesProgram) GTEST_SKIP() << kNoFaultShim;
  ASSERT_EQ(Run({"-update", "SUMS", "-state", "a", "b", "c"}).exit_status, 0);
  dir_.WriteFile("d", "new");
  Age(dir_, "d");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  for (const char* jobs : {"1", "2"}) {
    std::vector<std::string> environment = kNamedTemporaries;
    environment.push_back("MULTISUM_SHIM_SIGNAL_AT_RENAME=" + std::to_string(SIGTERM));
    const Outcome outcome =
        Run({"-jobs", jobs, "-update", "SUMS", "a", "b", "c", "d"}, environment);
    EXPECT_EQ(outcome.signal, 0) << jobs;
    EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
    EXPECT_EQ(Entries(dir_.path()), (Names{"SUMS", "SUMS.multisum-state", "a", "b", "c", "d"}));
    EXPECT_EQ(Run({"-audit", "SUMS", "-trust", "a", "b", "c", "d"}).err,
              "md5sum: 4 listed files were UNCHANGED and not read\n")
        << jobs;
  }
}

}  // namespace
}  // namespace multisum::test
