#include "progress/figures.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/utf8.hpp"

namespace multisum::progress {
namespace {

// The index is the unit number used below: unit 0 divides by 1024, unit 1 by 1024 squared, and -1
// stands for plain bytes.
constexpr std::string_view kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
constexpr std::string_view kEllipsis = "...";
constexpr std::string_view kGap = "  ";

// Below this width the line holds its leading figure alone: anything more
// would be cut to pieces too small to read.
constexpr std::size_t kNarrow = 30;
// A name given less room than this would say nothing.
constexpr std::size_t kShortestName = 10;

// An amount of bytes in tenths of a unit; UNIT -1 for plain bytes.
struct Scaled {
  std::uint64_t tenths;
  int unit;
};

// BYTES in tenths of UNIT, rounded half up. Whole numbers only: exact for
// any size, and no floating-point functions that would make the executable
// load the maths library at every start.
std::uint64_t TenthsIn(std::uint64_t bytes, int unit) {
  const std::uint64_t divisor = std::uint64_t{1} << (10 * (unit + 1));
  return bytes / divisor * 10 + (bytes % divisor * 10 + divisor / 2) / divisor;
}

// The largest unit in which BYTES stays under 1024 once rounded.
Scaled Scale(std::uint64_t bytes) {
  if (bytes < 1024) return {bytes * 10, -1};
  // The test is on the rounded figure: 1048575 bytes round to 10240 tenths of a KiB, so they show
  // as "1.0 MiB", not "1024.0 KiB". The last unit has no successor and may pass 1024.
  int unit = 0;
  while (unit + 1 < static_cast<int>(std::size(kUnits)) && TenthsIn(bytes, unit) >= 10240) ++unit;
  return {TenthsIn(bytes, unit), unit};
}

std::string Number(Scaled scaled) {
  std::string text = std::to_string(scaled.tenths / 10);
  if (scaled.unit >= 0) text.append(".").append(std::to_string(scaled.tenths % 10));
  return text;
}

std::string Unit(int unit) { return std::string(unit < 0 ? "B" : kUnits[unit]); }

std::string TwoDigits(std::int64_t value) {
  std::string text(value < 10 ? "0" : "");
  text += std::to_string(value);
  return text;
}

// One character of a name as shown: its bytes, or "?" in its place.
struct Glyph {
  // POSITION and LENGTH count bytes of the name, COLUMNS counts terminal cells.
  std::size_t position;
  std::size_t length;
  std::size_t columns;
  bool shown;  // false: control, layout override or no valid UTF-8
};

// Besides the control codes this takes in zero-width characters, line separators and direction
// marks, which could break the line or reorder what stands beside them.
bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::vector<Glyph> Glyphs(std::string_view text) {
  std::vector<Glyph> glyphs;
  for (std::size_t position = 0; position < text.size();) {
    const utf8::Character c = utf8::DecodeForward(text, position);
    const bool shown = c.valid && !IsControl(c.code_point);
    // An estimate: every shown character from U+1100 on counts as wide. Narrow ones up there are
    // counted too high, which makes the line shorter, not longer.
    const std::size_t columns = shown && c.code_point >= 0x1100 ? 2 : 1;
    glyphs.push_back({position, c.length, columns, shown});
    // The loop needs a length of at least 1 for invalid bytes too, or it would not end.
    position += c.length;
  }
  return glyphs;
}

void AppendGlyph(std::string& out, std::string_view text, const Glyph& glyph) {
  if (glyph.shown) {
    out.append(text.substr(glyph.position, glyph.length));
  } else {
    out.push_back('?');
  }
}

// A piece of the line and how long it stays when room runs short: the
// higher KEEP, the longer.
struct Piece {
  std::string text;
  int keep;
};

std::string Rate(double rate) { return FormatBytes(static_cast<std::uint64_t>(rate)) + "/s"; }

// Seconds until REMAINING bytes are read at RATE, when that can be told.
void AddTimeLeft(std::vector<Piece>& pieces, std::uint64_t remaining, double rate, int keep) {
  if (rate <= 0) return;
  // Rounded up, so that "0:00 left" appears only when nothing remains.
  const double seconds = std::ceil(static_cast<double>(remaining) / rate);
  if (seconds > 1e7) return;  // months away: no figure worth showing
  pieces.push_back({FormatDuration(static_cast<std::int64_t>(seconds)) + " left", keep});
}

void AddRate(std::vector<Piece>& pieces, double rate, int keep) {
  if (rate > 0) pieces.push_back({Rate(rate), keep});
}

// The share of the bytes to read, by their count where there are none,
// and the bytes read of them; nothing while the total is not known.
void AddShare(std::vector<Piece>& pieces, const Figures& f, int keep_bytes) {
  if (!f.total_bytes) return;
  pieces.push_back({*f.total_bytes > 0 ? FormatPercent(f.bytes, *f.total_bytes)
                                       : FormatPercent(f.files_done, f.files_total),
                    9});
  pieces.push_back({FormatBytesOf(f.bytes, *f.total_bytes), keep_bytes});
}

std::vector<Piece> FilePieces(const Figures& f) {
  std::vector<Piece> pieces;
  AddShare(pieces, f, 5);
  if (!f.total_bytes) pieces.push_back({FormatBytes(f.bytes), 9});
  // While a walk still finds files, their count so far is a floor: "17/120+".
  pieces.push_back({std::to_string(f.files_done) + "/" + std::to_string(f.files_total) +
                        (f.finding ? "+ files" : " files"),
                    3});
  AddRate(pieces, f.rate, 2);
  if (f.total_bytes) AddTimeLeft(pieces, *f.total_bytes - std::min(f.bytes, *f.total_bytes), f.rate, 7);
  return pieces;
}

std::vector<Piece> InputPieces(const Figures& f) {
  std::vector<Piece> pieces;
  if (f.total_bytes) {
    pieces.push_back({FormatPercent(f.bytes, *f.total_bytes), 9});
    pieces.push_back({FormatBytesOf(f.bytes, *f.total_bytes), 8});
  } else {
    pieces.push_back({FormatBytes(f.bytes), 9});
  }
  AddRate(pieces, f.rate, 4);
  pieces.push_back({FormatDuration(f.elapsed_seconds) + " elapsed", 3});
  if (f.total_bytes) AddTimeLeft(pieces, *f.total_bytes - std::min(f.bytes, *f.total_bytes), f.rate, 6);
  return pieces;
}

std::vector<Piece> VerificationPieces(const Figures& f) {
  std::vector<Piece> pieces;
  AddShare(pieces, f, 3);
  pieces.push_back({std::to_string(f.files_done) + " verified", 8});
  pieces.push_back({std::to_string(f.files_failed) + " failed", 5});
  if (f.current_percent) pieces.push_back({"file " + std::to_string(*f.current_percent) + "%", 1});
  AddRate(pieces, f.rate, 4);
  if (f.total_bytes) AddTimeLeft(pieces, *f.total_bytes - std::min(f.bytes, *f.total_bytes), f.rate, 2);
  return pieces;
}

std::vector<Piece> Pieces(const Figures& figures) {
  if (run::ChecksGivenDigests(figures.mode)) return VerificationPieces(figures);
  if (figures.mode == Mode::kStandardInputDigest) return InputPieces(figures);
  return FilePieces(figures);
}

// Needs at least one piece, since the count of gaps would wrap with none.
std::size_t Width(const std::vector<Piece>& pieces) {
  std::size_t width = 0;
  for (const Piece& piece : pieces) width += Columns(piece.text);
  return width + kGap.size() * (pieces.size() - 1);
}

// Drops the piece that matters least, never the first.
void DropLeastUseful(std::vector<Piece>& pieces) {
  // Needs two pieces or more. Among equal KEEP values the leftmost goes.
  auto least = pieces.begin() + 1;
  for (auto it = least; it != pieces.end(); ++it) {
    if (it->keep < least->keep) least = it;
  }
  pieces.erase(least);
}

}  // namespace

std::string FormatBytes(std::uint64_t bytes) {
  const Scaled scaled = Scale(bytes);
  return Number(scaled) + " " + Unit(scaled.unit);
}

// Both amounts use the unit of TOTAL, so it is written once: 512 of 2048 bytes give "0.5/2.0 KiB".
std::string FormatBytesOf(std::uint64_t done, std::uint64_t total) {
  const Scaled whole = Scale(total);
  const Scaled part = whole.unit < 0 ? Scaled{done * 10, -1} : Scaled{TenthsIn(done, whole.unit), whole.unit};
  return Number(part) + "/" + Number(whole) + " " + Unit(whole.unit);
}

// Minutes are padded only behind hours: 59 gives "0:59", 3661 gives "1:01:01".
std::string FormatDuration(std::int64_t seconds) {
  if (seconds < 0) seconds = 0;
  const std::int64_t hours = seconds / 3600;
  const std::int64_t minutes = seconds / 60 % 60;
  const std::string rest = TwoDigits(seconds % 60);
  if (hours == 0) return std::to_string(minutes) + ":" + rest;
  return std::to_string(hours) + ":" + TwoDigits(minutes) + ":" + rest;
}

std::string FormatPercent(std::uint64_t done, std::uint64_t total) {
  // Cut off, not rounded: 999 of 1000 is 99%. A total of zero counts as done, which also avoids
  // dividing by it.
  const std::uint64_t percent =
      total == 0 || done >= total
          ? 100
          : static_cast<std::uint64_t>(static_cast<double>(done) * 100 / static_cast<double>(total));
  std::string text = std::to_string(std::min<std::uint64_t>(percent, 100)) + "%";
  // Padded to four columns, so the pieces behind it stay put as the figure grows. The limit of 100
  // above keeps the subtraction from wrapping.
  return std::string(4 - text.size(), ' ') + text;
}

std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (const Glyph& glyph : Glyphs(text)) columns += glyph.columns;
  return columns;
}

std::string ShortenMiddle(std::string_view name, std::size_t columns) {
  const std::vector<Glyph> glyphs = Glyphs(name);
  std::size_t total = 0;
  for (const Glyph& glyph : glyphs) total += glyph.columns;
  std::string out;
  if (total <= columns) {
    for (const Glyph& glyph : glyphs) AppendGlyph(out, name, glyph);
    return out;
  }
  // Too little room for the dots and one column on either side gives an empty text.
  if (columns < kEllipsis.size() + 2) return out;
  // Twelve plain letters "abcdefghijkl" in 10 columns leave 7: three for the head, four for the
  // tail, hence "abc...ijkl".
  const std::size_t room = columns - kEllipsis.size();
  // The head gets half the room, the tail the rest of it; a wide character
  // that would overrun either is left out whole.
  std::size_t head = 0, head_columns = 0;
  while (head < glyphs.size() && head_columns + glyphs[head].columns <= room / 2) {
    head_columns += glyphs[head++].columns;
  }
  std::size_t tail = glyphs.size(), tail_columns = 0;
  while (tail > head && tail_columns + glyphs[tail - 1].columns <= room - head_columns) {
    tail_columns += glyphs[--tail].columns;
  }
  for (std::size_t i = 0; i < head; ++i) AppendGlyph(out, name, glyphs[i]);
  out.append(kEllipsis);
  for (std::size_t i = tail; i < glyphs.size(); ++i) AppendGlyph(out, name, glyphs[i]);
  return out;
}

std::string RenderLine(const Figures& figures, std::size_t columns) {
  // One column stays free, as filling the last one can make a terminal wrap. A width of 0 is taken
  // as 80.
  const std::size_t room = (columns == 0 ? 80 : columns) - 1;
  std::vector<Piece> pieces = Pieces(figures);
  if (room < kNarrow) pieces.resize(1);
  while (pieces.size() > 1 && Width(pieces) > room) DropLeastUseful(pieces);
  // Even the first piece alone may be too wide; then nothing is shown rather than a cut figure.
  if (Width(pieces) > room) return {};
  std::string line;
  for (const Piece& piece : pieces) {
    if (!line.empty()) line.append(kGap);
    line.append(piece.text);
  }
  const std::size_t width = Width(pieces);
  // With 79 columns of room and pieces 50 wide, the name gets 27 after its gap. The last condition
  // also keeps that subtraction from wrapping.
  if (room >= kNarrow && !figures.current_name.empty() && room >= width + kGap.size() + kShortestName) {
    line.append(kGap).append(ShortenMiddle(figures.current_name, room - width - kGap.size()));
  }
  return line;
}

}  // namespace multisum::progress
