// The texts of the progress line: figures, names cut to fit, whole lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "progress/figures.hpp"

namespace multisum::progress {
namespace {

// Checks the progress line from its parts up to the whole. The formatting functions for sizes,
// times, percentages and names come first, each with its rounding and limits. Three builders then
// supply fixed figures, one for each mode, and RenderLine turns them into lines at chosen widths.
// Everything is a plain value, with no clock or terminal, so the expected texts can be compared
// exactly.
constexpr std::uint64_t kKiB = 1024;
constexpr std::uint64_t kMiB = kKiB * 1024;
constexpr std::uint64_t kGiB = kMiB * 1024;
constexpr std::uint64_t kTiB = kGiB * 1024;

TEST(FormatBytes, PicksTheUnitThatKeepsTheNumberUnder1024) {
  const struct {
    std::uint64_t bytes;
    const char* text;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {kMiB - 1, "1.0 MiB"},  // 1023.999 KiB rounds up into the next unit
      {1536 * kKiB, "1.5 MiB"},
      {5 * kGiB, "5.0 GiB"},
      {3 * kTiB, "3.0 TiB"},
      {2048 * kTiB, "2048.0 TiB"},  // nothing beyond TiB
  };
  for (const auto& c : cases) EXPECT_EQ(FormatBytes(c.bytes), c.text) << c.bytes;
}

// The total alone picks the unit, so 512 KiB of 3 GiB reads 0.0. Plain bytes carry no decimals.
TEST(FormatBytesOf, ShowsBothInTheUnitOfTheTotal) {
  EXPECT_EQ(FormatBytesOf(0, 3 * kGiB), "0.0/3.0 GiB");
  EXPECT_EQ(FormatBytesOf(kGiB + kGiB / 2, 3 * kGiB), "1.5/3.0 GiB");
  EXPECT_EQ(FormatBytesOf(512 * kKiB, 3 * kGiB), "0.0/3.0 GiB");
  EXPECT_EQ(FormatBytesOf(100, 512), "100/512 B");
}

// 754 is 12 * 60 + 34, and 3723 is 3600 + 2 * 60 + 3; minutes get a leading zero only after an
// hour. Negative input is shown as zero.
TEST(FormatDuration, MinutesAndSecondsThenHours) {
  EXPECT_EQ(FormatDuration(0), "0:00");
  EXPECT_EQ(FormatDuration(5), "0:05");
  EXPECT_EQ(FormatDuration(754), "12:34");
  EXPECT_EQ(FormatDuration(3723), "1:02:03");
  EXPECT_EQ(FormatDuration(-3), "0:00");
}

// 999 of 1000 is 99.9 and stays at 99, so rounding cannot announce the end early. The number is
// padded to three places, which keeps the text four columns wide. Nothing out of nothing counts as
// done.
TEST(FormatPercent, RoundsDownAndStopsAtAHundred) {
  EXPECT_EQ(FormatPercent(0, 10), "  0%");
  EXPECT_EQ(FormatPercent(42, 100), " 42%");
  EXPECT_EQ(FormatPercent(999, 1000), " 99%");
  EXPECT_EQ(FormatPercent(10, 10), "100%");
  EXPECT_EQ(FormatPercent(11, 10), "100%");  // a file that grew while read
  EXPECT_EQ(FormatPercent(0, 0), "100%");
}

TEST(Columns, CountsCharactersWideOnesTwice) {
  EXPECT_EQ(Columns("abc"), 3u);
  EXPECT_EQ(Columns("\xC3\xA9"), 1u);      // é
  EXPECT_EQ(Columns("\xE6\x97\xA5"), 2u);  // 日
  EXPECT_EQ(Columns("a\xFF"), 2u);
}

// The dots take three columns and the end gets the odd one: 10 leaves 7, split into 3 and 4. With
// wide characters, 9 leaves 6; the front half of 3 holds one character of two columns, and the 4
// left over go to the end. Four columns cannot hold both ends and the dots, so the name is left
// out altogether.
TEST(ShortenMiddle, CutsTheMiddleAndNeverACharacter) {
  const std::string e = "\xC3\xA9";      // é, two bytes, one column
  const std::string sun = "\xE6\x97\xA5";  // 日, two columns
  const std::string book = "\xE6\x9C\xAC";  // 本
  const struct {
    std::string name;
    std::size_t columns;
    std::string shown;
  } cases[] = {
      {"abc", 10, "abc"},
      {"abcdefghij", 10, "abcdefghij"},
      {"abcdefghijklmnop", 9, "abc...nop"},
      {"abcdefghijklmnop", 10, "abc...mnop"},
      {e + e + e + e + e + e + e + e + e, 7, e + e + "..." + e + e},
      {sun + book + sun + book + sun + book, 9, sun + "..." + sun + book},
      {"a\nb\033c\x7F" "d", 10, "a?b?c?d"},  // nothing that moves the cursor
      {"a\xFF" "b", 10, "a?b"},
      {"a\xC2\x9B" "b", 10, "a?b"},          // a control of the second range
      {"abcdefgh", 4, ""},
  };
  for (const auto& c : cases) {
    const std::string shown = ShortenMiddle(c.name, c.columns);
    EXPECT_EQ(shown, c.shown) << c.name << " in " << c.columns;
    EXPECT_LE(Columns(shown), c.columns) << c.name;
  }
}

// Half of the bytes are done. The remaining 1536 MiB at 100 MiB/s take 15.36 seconds, which the
// lines below show rounded up as 0:16.
Figures FileFigures() {
  Figures f;
  f.mode = Mode::kFileDigest;
  f.bytes = kGiB + kGiB / 2;
  f.total_bytes = 3 * kGiB;
  f.files_done = 17;
  f.files_total = 120;
  f.rate = 100.0 * kMiB;
  f.elapsed_seconds = 15;
  f.current_name = "photos/2024/holiday/IMG_0001.jpg";
  return f;
}

// Without a size total_bytes stays unset, which differs from a total of zero. With one, 10 MiB
// remain at 2 MiB/s, hence 0:05 left.
Figures InputFigures(bool sized) {
  Figures f;
  f.mode = Mode::kStandardInputDigest;
  f.bytes = 10 * kMiB;
  if (sized) f.total_bytes = 20 * kMiB;
  f.rate = 2.0 * kMiB;
  f.elapsed_seconds = 5;
  return f;
}

// When sized, 512 of 2048 MiB is 25%, and the remaining 1536 MiB at 50 MiB/s take 30.72 seconds,
// shown as 0:31.
Figures VerificationFigures(bool sized) {
  Figures f;
  f.mode = Mode::kVerification;
  f.files_done = 12;
  f.files_failed = 1;
  f.bytes = 512 * kMiB;
  if (sized) f.total_bytes = 2048 * kMiB;
  f.current_percent = 64;
  f.rate = 50.0 * kMiB;
  f.current_name = "a.iso";
  return f;
}

// One column is kept free: at 80 the fixed parts take 57, leaving 22 for the name. A width of 0
// gives the same line as 80. At 70 the verification line is 63 long, and two spaces with "a.iso"
// would make 70, one too many. At 40 the line left after dropping bytes and time fills exactly 39.
// At 20 just one figure is shown, even where a second would fit.
TEST(RenderLine, EachModeAtEachWidth) {
  const struct {
    const char* what;
    Figures figures;
    std::size_t columns;
    const char* line;
  } cases[] = {
      {"files, wide", FileFigures(), 100,
       " 50%  1.5/3.0 GiB  17/120 files  100.0 MiB/s  0:16 left  photos/2024/holiday/IMG_0001.jpg"},
      {"files, name cut", FileFigures(), 80,
       " 50%  1.5/3.0 GiB  17/120 files  100.0 MiB/s  0:16 left  photos/20...G_0001.jpg"},
      {"files, width unknown", FileFigures(), 0,
       " 50%  1.5/3.0 GiB  17/120 files  100.0 MiB/s  0:16 left  photos/20...G_0001.jpg"},
      {"files, rate and count dropped", FileFigures(), 40, " 50%  1.5/3.0 GiB  0:16 left"},
      {"files, narrow", FileFigures(), 20, " 50%"},
      {"files, too narrow for anything", FileFigures(), 4, ""},
      {"input of unknown size", InputFigures(false), 80, "10.0 MiB  2.0 MiB/s  0:05 elapsed"},
      {"input of known size", InputFigures(true), 80,
       " 50%  10.0/20.0 MiB  2.0 MiB/s  0:05 elapsed  0:05 left"},
      {"input, narrow", InputFigures(false), 20, "10.0 MiB"},
      {"verification, wide", VerificationFigures(true), 100,
       " 25%  0.5/2.0 GiB  12 verified  1 failed  file 64%  50.0 MiB/s  0:31 left  a.iso"},
      {"verification", VerificationFigures(true), 70,
       " 25%  0.5/2.0 GiB  12 verified  1 failed  50.0 MiB/s  0:31 left"},
      {"verification, bytes and time dropped", VerificationFigures(true), 40,
       " 25%  12 verified  1 failed  50.0 MiB/s"},
      {"verification before the total is known", VerificationFigures(false), 80,
       "12 verified  1 failed  file 64%  50.0 MiB/s  a.iso"},
      {"verification, narrow", VerificationFigures(false), 20, "12 verified"},
  };
  for (const auto& c : cases) EXPECT_EQ(RenderLine(c.figures, c.columns), c.line) << c.what;
}

// With no total there is no time left either. The parts before the name take 36 of the 59 usable
// columns, so the name is cut to 23.
TEST(RenderLine, FilesOfUnknownSizeShowBytesAndNoPercent) {
  Figures f = FileFigures();
  f.total_bytes.reset();
  EXPECT_EQ(RenderLine(f, 60), "1.5 GiB  17/120 files  100.0 MiB/s  photos/202...G_0001.jpg");
}

// By bytes, 0 of 0 would read 100% from the start; the files give 30 of 120, which is 25%.
TEST(RenderLine, EmptyFilesCountFilesForThePercent) {
  Figures f = FileFigures();
  f.bytes = 0;
  f.total_bytes = 0;
  f.files_done = 30;
  EXPECT_EQ(RenderLine(f, 20), " 25%");
}

TEST(RenderLine, NeverReachesTheLastColumn) {
  Figures wide = FileFigures();
  // Wide characters make bytes, characters and columns three different counts, so measuring the
  // name by the wrong one would show up here.
  wide.current_name = "\xE6\x97\xA5\xE6\x9C\xAC/\xE6\x97\xA5\xE6\x9C\xAC\xE6\x97\xA5\xE6\x9C\xAC.txt";
  const Figures all[] = {FileFigures(), wide, InputFigures(true), InputFigures(false),
                         VerificationFigures(true), VerificationFigures(false)};
  for (const Figures& figures : all) {
    // Starts at 1 because 0 means an unknown width and no line could be shorter than that. The
    // comparison is strict, since a character in the last column can make a terminal wrap.
    for (std::size_t columns = 1; columns <= 120; ++columns) {
      EXPECT_LT(Columns(RenderLine(figures, columns)), columns) << columns;
    }
  }
}

}  // namespace
}  // namespace multisum::progress
