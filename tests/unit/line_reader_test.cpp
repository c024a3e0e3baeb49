// Lines of a stream in bounded memory: lines cut across reads, lines just
// under and over the longest kept, a last line without its line feed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "lines/line_reader.hpp"

namespace multisum::lines {
namespace {

constexpr std::size_t kLongest = LineReader::kLongestLine;

// What the reader hands out, line by line; "<too long>" for a skipped line.
std::vector<std::string> ReadAll(int fd, bool zero = false) {
  LineReader reader(fd, zero);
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
std::vector<std::string> ReadThroughPipe(const std::string& text, std::size_t piece,
                                         bool zero = false) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  std::thread writer([&] {
    for (std::size_t at = 0; at < text.size(); at += piece) {
      const std::size_t size = std::min(piece, text.size() - at);
      EXPECT_EQ(write(fds[1], text.data() + at, size), static_cast<ssize_t>(size));
    }
    close(fds[1]);
  });
  std::vector<std::string> seen = ReadAll(fds[0], zero);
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

// Whether a carriage return before a line feed is part of the line end is
// decided once, by the first line.
TEST(LineReader, TheFirstLineDecidesWhetherCarriageReturnsEndLines) {
  EXPECT_EQ(ReadThroughPipe("a\r\nb\r\nc\n\r\r\nlast\r", 1),
            (std::vector<std::string>{"a", "b", "c", "\r", "last\r"}));
  EXPECT_EQ(ReadThroughPipe("a\nb\r\nc\r\r\n", 2),
            (std::vector<std::string>{"a", "b\r", "c\r\r"}));
  EXPECT_EQ(ReadThroughPipe("\r\n\r\n", 1), (std::vector<std::string>{"", ""}));
  // Without a line feed the first line ends in no CR LF.
  EXPECT_EQ(ReadThroughPipe("a\r", 1), std::vector<std::string>{"a\r"});
}

// A first line too long to keep decides as well, whatever its length: the
// lengths around two buffers' worth put its carriage return at the end of
// one read and its line feed at the start of the next.
TEST(LineReader, AFirstLineTooLongToKeepDecidesToo) {
  std::vector<std::size_t> lengths = {2 * kLongest, 131'000, 131'100, 200'000};
  for (std::size_t length = 4 * kLongest; length < 4 * kLongest + 24; ++length) {
    lengths.push_back(length);
  }
  for (const std::size_t length : lengths) {
    for (const bool cr_lf : {true, false}) {
      SCOPED_TRACE(std::to_string(length) + (cr_lf ? " CR LF" : " LF"));
      const std::string text =
          std::string(length, 'x') + (cr_lf ? "\r\n" : "\n") + "a\r\nb\n";
      const int fd = memfd_create("list", MFD_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
      LineReader reader(fd);
      std::string_view line;
      EXPECT_EQ(reader.Next(line), LineReader::Outcome::kTooLong);
      EXPECT_EQ(reader.CarriageReturns(), cr_lf);
      EXPECT_EQ(reader.Next(line), LineReader::Outcome::kLine);
      EXPECT_EQ(line, cr_lf ? "a" : "a\r");
      EXPECT_EQ(reader.Next(line), LineReader::Outcome::kLine);
      EXPECT_EQ(line, "b");
      EXPECT_EQ(reader.Next(line), LineReader::Outcome::kEnd);
      close(fd);
    }
  }
}

// The bound counts a line without its line end, CR LF or LF alike.
TEST(LineReader, CrLfListsShareTheBound) {
  const std::string at_limit(kLongest, 'a');
  EXPECT_EQ(ReadThroughPipe("x\r\n" + at_limit + "\r\n" + at_limit + "b\r\n", 4096),
            (std::vector<std::string>{"x", at_limit, "<too long>"}));
  EXPECT_EQ(ReadThroughPipe(at_limit + "\r\n", 4096), std::vector<std::string>{at_limit});
  EXPECT_EQ(ReadThroughPipe("x\n" + at_limit + "\r\n", 4096),
            (std::vector<std::string>{"x", "<too long>"}));
}

TEST(LineReader, NulEndedRecordsKeepLineEnds) {
  const std::string text = std::string("a\nb\0c\r\n\0\0last", 14);
  const std::vector<std::string> expected = {"a\nb", "c\r\n", "", "last"};
  for (std::size_t piece : {1, 3, 1000}) EXPECT_EQ(ReadThroughPipe(text, piece, true), expected);
  const std::string over(kLongest + 1, 'x');
  EXPECT_EQ(ReadThroughPipe(over + std::string(1, '\0') + "y", 4096, true),
            (std::vector<std::string>{"<too long>", "y"}));
}

// At a terminal, a line handed over without its line feed means that the
// end-of-input key was pressed: the list ends there, at the first press.
TEST(LineReader, AtATerminalOneEndOfInputKeyEndsTheList) {
  int controller = -1;
  int terminal = -1;
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  struct termios settings {};
  ASSERT_EQ(tcgetattr(terminal, &settings), 0);
  const std::string typed = std::string("first\nsecond") + static_cast<char>(settings.c_cc[VEOF]) +
                            "after the key\n";
  ASSERT_EQ(write(controller, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  EXPECT_EQ(ReadAll(terminal), (std::vector<std::string>{"first", "second"}));
  close(terminal);
  close(controller);
}

// Without canonical mode a read takes the keys pressed so far, which ends
// nowhere in particular: the list goes on until a read gives nothing (here
// when no key comes for a second).
TEST(LineReader, AtATerminalWithoutCanonicalModeOnlyAnEmptyReadEndsTheList) {
  int controller = -1;
  int terminal = -1;
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  struct termios settings {};
  ASSERT_EQ(tcgetattr(terminal, &settings), 0);
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 10;
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &settings), 0);
  const std::string typed = "first\nsec";
  ASSERT_EQ(write(controller, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::thread typist([controller] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::string rest = "ond\n";
    EXPECT_EQ(write(controller, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
  });
  EXPECT_EQ(ReadAll(terminal), (std::vector<std::string>{"first", "second"}));
  typist.join();
  close(terminal);
  close(controller);
}

TEST(LineReader, AFailedReadEndsTheLinesWithAFailure) {
  // A descriptor open for writing only: every read fails.
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(ReadAll(fd), std::vector<std::string>{"<failed>"});
  close(fd);
}

}  // namespace
}  // namespace multisum::lines
