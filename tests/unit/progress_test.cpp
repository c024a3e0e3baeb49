// The progress line as drawn: its pace, its place around result lines, its
// end, on pipes standing in for the terminal and a clock the test moves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/os.hpp"
#include "progress/pace.hpp"
#include "progress/progress.hpp"
#include "run/line_output.hpp"

namespace multisum::progress {
namespace {

// The fake clock counts in nanoseconds.
constexpr std::int64_t kMillisecond = 1'000'000;

// Shared by all tests of the fixture and atomic, since some of them read the clock from several
// threads at once. Time stands still until a test moves it.
std::atomic<std::int64_t> now{0};
std::int64_t FakeClock() { return now.load(); }

// One sample gives no rate, as there is no time between two. The second adds 1000 bytes in half a
// second, hence 2000 per second.
TEST(RateMeter, RateOverTheLastSeconds) {
  RateMeter meter;
  EXPECT_EQ(meter.BytesPerSecond(), 0);
  meter.Add(0, 0);
  EXPECT_EQ(meter.BytesPerSecond(), 0);
  meter.Add(500 * kMillisecond, 1000);
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 2000);
  // Fast for five seconds, then slow: the old pace leaves the window.
  for (int second = 1; second <= 5; ++second) meter.Add(second * 1000 * kMillisecond, 1000 + second * 10000);
  // From second 5 on the total grows by 100 a second. The result is exactly 100 only if the
  // samples before second 5, at 10000 a second, have left the window by second 11.
  for (int second = 6; second <= 11; ++second) meter.Add(second * 1000 * kMillisecond, 51000 + (second - 5) * 100);
  EXPECT_DOUBLE_EQ(meter.BytesPerSecond(), 100);
}

// A board whose line and result lines both go into one pipe, so that the
// test sees their order; the pipe is read without blocking.
class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() {
    EXPECT_EQ(pipe2(ends_, O_NONBLOCK | O_CLOEXEC), 0);
    output_ = run::StreamOutput(ends_[1], ends_[1]);
    now = 0;
  }
  ~ProgressTest() override {
    close(ends_[0]);
    close(ends_[1]);
  }

  Progress Start(Mode mode, bool shared, unsigned jobs = 1) {
    return Progress(output_, mode, jobs,
                    {.line_fd = ends_[1], .output_shares_screen = shared, .columns = 80,
                     .own_signals = false},
                    FakeClock);
  }

  // Empties the pipe, so each call returns just what was written since the last one. The loop ends
  // when read() fails because nothing is left.
  std::string Take() {
    std::string taken;
    char buffer[4096];
    for (ssize_t n; (n = read(ends_[0], buffer, sizeof buffer)) > 0;) taken.append(buffer, n);
    return taken;
  }

  // The carriage return goes back to the first column, and the escape sequence erases from the
  // cursor to the end, so a shorter line leaves no rest of a longer one.
  static std::string Drawn(const std::string& line) { return "\r" + line + "\033[K"; }

  int ends_[2] = {-1, -1};
  run::StreamOutput output_;  // results and notices into the same pipe
};

TEST_F(ProgressTest, QuietForHalfASecondThenFourTimesASecond) {
  Progress progress = Start(Mode::kStandardInputDigest, false);
  now = 499 * kMillisecond;
  progress.BytesRead(1000);
  EXPECT_EQ(Take(), "");
  now = 500 * kMillisecond;
  progress.BytesRead(1000);
  EXPECT_EQ(Take(), Drawn("2.0 KiB  3.9 KiB/s  0:00 elapsed"));
  now = 749 * kMillisecond;
  progress.BytesRead(1000);
  EXPECT_EQ(Take(), "");
  now = 750 * kMillisecond;
  progress.FileEnded(false);
  EXPECT_NE(Take(), "");
}

TEST_F(ProgressTest, ResultLinesOnTheSameScreenGoBetweenClearAndRedraw) {
  Progress progress = Start(Mode::kFileDigest, true);
  progress.FileBegun("a");
  const std::string result = "d41d8cd98f00b204e9800998ecf8427e  a\n";
  EXPECT_FALSE(progress.WriteResult(result).Failed());
  EXPECT_EQ(Take(), result);  // nothing drawn yet, so nothing to clear
  now = 600 * kMillisecond;
  progress.FileEnded(false);
  const std::string line = Drawn("0 B  1/0 files  a");
  EXPECT_EQ(Take(), line);
  EXPECT_FALSE(progress.WriteResult(result).Failed());
  EXPECT_EQ(Take(), "\r\033[K" + result + line);
  progress.WriteNotice("multisum: a notice\n");
  EXPECT_EQ(Take(), "\r\033[K" "multisum: a notice\n" + line);
}

TEST_F(ProgressTest, ResultLinesElsewhereLeaveTheLineAlone) {
  Progress progress = Start(Mode::kFileDigest, false);
  now = 600 * kMillisecond;
  progress.FileEnded(false);
  ASSERT_NE(Take(), "");
  EXPECT_FALSE(progress.WriteResult("x\n").Failed());
  EXPECT_EQ(Take(), "x\n");
}

TEST_F(ProgressTest, FinishClearsForGood) {
  Progress progress = Start(Mode::kFileDigest, true);
  progress.Finish();
  EXPECT_EQ(Take(), "");  // never drawn: nothing to clear
  Progress drawn = Start(Mode::kFileDigest, true);
  now = 600 * kMillisecond;
  drawn.BytesRead(1);
  ASSERT_NE(Take(), "");
  drawn.Finish();
  EXPECT_EQ(Take(), "\r\033[K");
  now = 2000 * kMillisecond;
  drawn.BytesRead(1);
  EXPECT_FALSE(drawn.WriteResult("x\n").Failed());
  EXPECT_EQ(Take(), "x\n");
}

TEST_F(ProgressTest, DestroyingClearsTheLine) {
  {
    Progress progress = Start(Mode::kFileDigest, false);
    now = 600 * kMillisecond;
    progress.BytesRead(1);
    ASSERT_NE(Take(), "");
  }
  EXPECT_EQ(Take(), "\r\033[K");
}

TEST_F(ProgressTest, TerminalThatRefusesStopsTheDrawingAndNothingElse) {
  const os::FileDescriptor full(open("/dev/full", O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(full.IsOpen());
  Progress progress(output_, Mode::kFileDigest, 1,
                    {.line_fd = full.Get(), .output_shares_screen = true, .columns = 80,
                     .own_signals = false},
                    FakeClock);
  now = 600 * kMillisecond;
  progress.BytesRead(1);  // refused
  EXPECT_FALSE(progress.WriteResult("x\n").Failed());
  now = 2000 * kMillisecond;
  progress.BytesRead(1);
  EXPECT_FALSE(progress.WriteResult("y\n").Failed());
  EXPECT_EQ(Take(), "x\ny\n");
}

TEST_F(ProgressTest, VerificationShowsTheCurrentFileWithOneJobOnly) {
  for (const unsigned jobs : {1u, 2u}) {
    Progress progress = Start(Mode::kVerification, false, jobs);
    progress.BytesRead(5000);  // an earlier file
    progress.FileBegun("big");
    progress.FileSized(1000);
    now = 600 * kMillisecond;
    progress.BytesRead(640);
    const std::string line = Take();
    EXPECT_EQ(line.find("file 64%") != std::string::npos, jobs == 1) << line;
    EXPECT_NE(line.find("0 verified  0 failed"), std::string::npos) << line;
    now = 0;
  }
}

// With several jobs the line names a file that is being read: when the job
// of the file begun last ends it, the name goes back to one still read,
// though no file began since.
TEST_F(ProgressTest, SeveralJobsNameAFileStillBeingRead) {
  Progress progress = Start(Mode::kFileDigest, false, 2);
  progress.FileBegun("long-file");
  std::thread([&] {
    progress.FileBegun("short-file");
    now = 600 * kMillisecond;
    progress.BytesRead(10);
    EXPECT_NE(Take().find("short-file"), std::string::npos);
    progress.FileEnded(false);
  }).join();
  now = 900 * kMillisecond;
  progress.BytesRead(10);
  const std::string line = Take();
  EXPECT_NE(line.find("long-file"), std::string::npos) << line;
}

// The names as the run hands them over.
std::vector<const char*> Pointers(const std::vector<std::string>& names) {
  // The pointers refer into the strings of the argument and are good only as long as those live.
  std::vector<const char*> pointers;
  for (const std::string& name : names) pointers.push_back(name.c_str());
  return pointers;
}

TEST_F(ProgressTest, TotalsFromTheStatusOfEachName) {
  std::string pattern = std::filesystem::temp_directory_path() / "progress-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir(pattern);
  std::ofstream(dir / "a") << std::string(100, 'a');
  std::ofstream(dir / "b") << std::string(300, 'b');
  std::filesystem::create_directory(dir / "d");
  const std::vector<std::string> names = {dir / "a", dir / "b", dir / "d", dir / "missing"};
  Progress progress = Start(Mode::kFileDigest, false);
  progress.MeasureNames(Pointers(names));
  now = 500 * kMillisecond;
  progress.BytesRead(100);
  EXPECT_EQ(Take(), Drawn(" 25%  100/400 B  0/4 files  200 B/s  0:02 left"));
  ASSERT_EQ(mkfifo((dir / "f").c_str(), 0600), 0);
  Progress unknown = Start(Mode::kFileDigest, false);
  unknown.MeasureNames(Pointers({dir / "a", dir / "f"}));
  now = 1000 * kMillisecond;
  unknown.BytesRead(100);
  EXPECT_EQ(Take(), Drawn("100 B  0/2 files  200 B/s"));
  std::filesystem::remove_all(dir);
}

// While a walk goes on, the line counts the files found so far as a floor
// and shows no share; once all are found, a repeat taken off, the totals
// are those of MeasureNames over the same names.
TEST_F(ProgressTest, FilesFoundSoFarThenTheTotals) {
  std::string pattern = std::filesystem::temp_directory_path() / "progress-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir(pattern);
  std::ofstream(dir / "a") << std::string(100, 'a');
  std::ofstream(dir / "b") << std::string(300, 'b');
  Progress progress = Start(Mode::kFileDigest, false);
  progress.NameFound((dir / "a").string());
  progress.NameFound((dir / "b").string());
  progress.NameFound((dir / "a").string());
  now = 500 * kMillisecond;
  progress.BytesRead(100);
  EXPECT_EQ(Take(), Drawn("100 B  0/3+ files  200 B/s"));
  progress.RepeatDropped((dir / "a").string());
  progress.AllNamesFound();
  now = 1000 * kMillisecond;
  progress.BytesRead(100);
  EXPECT_EQ(Take(), Drawn(" 50%  200/400 B  0/2 files  200 B/s  0:01 left"));
  std::filesystem::remove_all(dir);
}

// Verification takes its totals from the files its lists name, found
// before or while they are read: the share is that of the bytes to read,
// known once every listed file is.
TEST_F(ProgressTest, VerificationShowsTheShareOfTheListedFilesBytes) {
  std::string pattern = std::filesystem::temp_directory_path() / "progress-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::filesystem::path dir(pattern);
  std::ofstream(dir / "a") << std::string(100, 'a');
  std::ofstream(dir / "b") << std::string(300, 'b');
  Progress progress = Start(Mode::kVerification, false, 2);
  progress.NameFound((dir / "a").string());
  now = 500 * kMillisecond;
  progress.BytesRead(100);
  EXPECT_EQ(Take(), Drawn("0 verified  0 failed  200 B/s"));
  progress.NameFound((dir / "b").string());
  progress.NameFound((dir / "missing").string());
  progress.AllNamesFound();
  progress.FileEnded(false);
  now = 1000 * kMillisecond;
  progress.BytesRead(100);
  EXPECT_EQ(Take(), Drawn(" 50%  200/400 B  1 verified  0 failed  200 B/s  0:01 left"));
  std::filesystem::remove_all(dir);
}

TEST_F(ProgressTest, ThreadsTogether) {
  Progress progress = Start(Mode::kFileDigest, false, 4);
  now = 600 * kMillisecond;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        progress.FileBegun("name");
        progress.BytesRead(10);
        progress.FileEnded(i % 2 == 0);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  now = 900 * kMillisecond;
  progress.FileEnded(false);
  const std::string drawn = Take();
  const std::string last = drawn.substr(drawn.rfind('\r'));
  EXPECT_EQ(last.find("\r39.1 KiB  4001/0 files"), 0u) << last;
}

}  // namespace
}  // namespace multisum::progress
