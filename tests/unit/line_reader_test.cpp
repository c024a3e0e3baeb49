// Lines of a stream in bounded memory: lines cut across reads, lines just
// under and over the longest kept, a last line without its line feed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "verify/line_reader.hpp"

namespace multisum::verify {
namespace {

constexpr std::size_t kLongest = LineReader::kLongestLine;

// What the reader hands out, line by line; "<too long>" for a skipped line.
std::vector<std::string> ReadAll(int fd) {
  LineReader reader(fd);
  std::vector<std::string> seen;
  std::string_view line;
  for (;;) {
    switch (reader.Next(line)) {
      case LineReader::Outcome::kLine: seen.emplace_back(line); break;
      case LineReader::Outcome::kTooLong: seen.emplace_back("<too long>"); break;
      case LineReader::Outcome::kEnd: return seen;
      case LineReader::Outcome::kFailed: seen.emplace_back("<failed>"); return seen;
    }
  }
}

// Writes TEXT into a pipe in pieces of PIECE bytes from another thread and
// reads it back through the reader.
std::vector<std::string> ReadThroughPipe(const std::string& text, std::size_t piece) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < text.size(); at += piece) {
      const std::size_t size = std::min(piece, text.size() - at);
      EXPECT_EQ(write(fds[1], text.data() + at, size), static_cast<ssize_t>(size));
    }
    close(fds[1]);
  });
  std::vector<std::string> seen = ReadAll(fds[0]);
  writer.join();
  close(fds[0]);
  return seen;
}

TEST(LineReader, LinesCutAnywhereComeOutWhole) {
  const std::string text = "first\n\nthird line\r\nlast without line feed";
  const std::vector<std::string> expected = {"first", "", "third line\r",
                                             "last without line feed"};
  for (std::size_t piece : {1, 2, 3, 7, 1000}) {
    EXPECT_EQ(ReadThroughPipe(text, piece), expected) << piece;
  }
  EXPECT_EQ(ReadThroughPipe("", 1), std::vector<std::string>{});
  EXPECT_EQ(ReadThroughPipe("\n", 1), std::vector<std::string>{""});
}

TEST(LineReader, LinesOverTheLongestAreSkippedAndReadingGoesOn) {
  const std::string at_limit(kLongest, 'a');
  const std::string over_limit(kLongest + 1, 'b');
  const std::string far_over(5 * kLongest + 3, 'c');
  const std::string text = at_limit + "\n" + over_limit + "\nx\n" + far_over + "\ny\n" +
                           far_over;  // the last one without a line feed
  const std::vector<std::string> expected = {at_limit, "<too long>", "x", "<too long>", "y",
                                             "<too long>"};
  EXPECT_EQ(ReadThroughPipe(text, 65536), expected);
  EXPECT_EQ(ReadThroughPipe(text, 4093), expected);
}

TEST(LineReader, AFailedReadEndsTheLinesWithAFailure) {
  // A descriptor open for writing only: every read fails.
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadAll(fd), std::vector<std::string>{"<failed>"});
  close(fd);
}

}  // namespace
}  // namespace multisum::verify
