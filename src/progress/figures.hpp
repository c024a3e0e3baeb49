// The texts of the progress line: figures, names, and a whole line fitted to
// a terminal's width. Pure functions, so that every rule of the line can be
// checked without a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "run/mode.hpp"

namespace multisum::progress {

// What the run does, which decides what its line says: verification, the
// digest of standard input, or else files digested.
using run::Mode;

// Everything one line shows, taken at one moment.
struct Figures {
  Mode mode = Mode::kFileDigest;
  std::int64_t elapsed_seconds = 0;
  double rate = 0;                           // bytes a second lately; 0 when not known yet
  std::uint64_t bytes = 0;                   // digested so far, by all jobs together
  std::optional<std::uint64_t> total_bytes;  // of all files to read, or of standard input
  std::uint64_t files_done = 0;              // files ended, failed ones included
  std::uint64_t files_total = 0;             // names to digest
  bool finding = false;                      // a walk still finds names: those so far
  std::uint64_t files_failed = 0;
  std::optional<unsigned> current_percent;   // of the file being verified
  std::string_view current_name;
};

// "512 B" below 1 KiB, then "1.0 KiB", "12.3 MiB", "4.5 GiB", "2.0 TiB" with
// one decimal; TiB for everything larger.
std::string FormatBytes(std::uint64_t bytes);

// DONE and TOTAL in the unit that suits TOTAL, so that the text keeps its
// width while DONE grows: "0.8/2.9 GiB", "100/512 B".
std::string FormatBytesOf(std::uint64_t done, std::uint64_t total);

// A duration as "0:05", "12:34" or "1:02:03".
std::string FormatDuration(std::int64_t seconds);

// DONE of TOTAL as a whole percent, rounded down, at most 100, right-aligned
// in four columns (" 42%"). A TOTAL of 0 counts as done.
std::string FormatPercent(std::uint64_t done, std::uint64_t total);

// Columns that TEXT takes on a terminal, counted so as never to fall short:
// every character one column, two from U+1100 on (where wide characters
// start), each byte that is no valid UTF-8 one.
std::size_t Columns(std::string_view text);

// NAME made safe to show and at most COLUMNS wide: control characters and
// bytes that are no valid UTF-8 become "?", and a name too long loses its
// middle to "...", never part of a character. Empty when COLUMNS is too
// small to show anything of both ends.
std::string ShortenMiddle(std::string_view name, std::size_t columns);

// The line for FIGURES on a terminal COLUMNS wide, without any control
// sequence: never wider than COLUMNS - 1, so that the terminal never wraps
// it. Figures that do not fit are left out, the least useful first, and the
// name gets what room remains; a narrow terminal shows the leading figure
// alone (the percent when one is known).
std::string RenderLine(const Figures& figures, std::size_t columns);

}  // namespace multisum::progress
