// Checksum list lines on arbitrary bytes, written and read back through the
// program's own line module.
//
// The first bytes choose an algorithm, a line form (plain, plain with the
// binary mark, tagged), whether a command is selected and whether records
// end with NUL; the rest is a file name (any bytes) and a digest. Checked:
// the line that the program writes for that name, after a first line of
// its own, reads back through a pipe and the list cursor as the same name,
// algorithm, digest and form, for every name without a NUL, also when that name
// is the list's first (escaping and unescaping are inverse; brackets,
// " = ", blanks, backslashes, line ends and carriage returns do not confuse
// the forms or the reader's choice of line end). The raw input is
// then read as a whole list under every selection, with either record end:
// nothing may crash, and no line handed out may be longer than the bound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/hex.hpp"
#include "digest/digest_table.hpp"
#include "lines/checksum_line.hpp"
#include "lines/list_cursor.hpp"

namespace {

using multisum::digest::DigestRow;
using multisum::digest::HashCommands;
using multisum::lines::LineReader;
using multisum::lines::LineStyle;
using multisum::lines::ListCursor;
using multisum::lines::Record;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Bytes kept in one pipe without a reader: the whole input fits.
constexpr std::size_t kInputLimit = 60000;

std::string HexOf(std::string_view bytes, std::size_t length) {
  std::string hex;
  for (std::size_t i = 0; i < length; ++i) {
    multisum::AppendHex(hex, static_cast<unsigned char>(i < bytes.size() ? bytes[i] : 0), 2);
  }
  return hex;
}

// Whether a line in STYLE can carry NAME: no record holds a NUL.
bool Carries(const std::string& name) {
  return !name.empty() && name.find('\0') == std::string::npos;
}

// A record as the cursor told it, kept past its next step.
struct Told {
  Record::Kind kind;
  const DigestRow* row;
  std::string name;
  std::string digest_text;
  LineStyle form;
};

// Every record the cursor tells of TEXT, read under SELECTED.
std::vector<Told> ReadBack(const std::string& text, const DigestRow* selected, bool zero) {
  int fds[2];
  Require(pipe(fds) == 0);
  Require(write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  close(fds[1]);
  ListCursor cursor(fds[0], {.selected = selected, .zero = zero});
  std::vector<Told> read;
  ListCursor::Step step;
  while ((step = cursor.Next()) == ListCursor::Step::kRecord) {
    const Record& record = cursor.record();
    if (record.kind() == Record::Kind::kTooLong) continue;
    Require(record.text().size() <= LineReader::kLongestLine);
    if (record.kind() != Record::Kind::kChecksum) {
      read.push_back({record.kind(), nullptr, "", "", {}});
      continue;
    }
    read.push_back({record.kind(), &record.row(), std::string(record.name()),
                    std::string(record.digest_text()), record.form()});
  }
  Require(step == ListCursor::Step::kEnd);
  close(fds[0]);
  return read;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > kInputLimit) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const DigestRow& row = HashCommands[static_cast<unsigned char>(input[0]) % HashCommands.size()];
  const unsigned form = static_cast<unsigned char>(input[1]) % 3;
  const auto flags = static_cast<unsigned char>(input[2]);
  const LineStyle style{.tagged = form == 2, .binary = form == 1, .zero = (flags & 2) != 0};
  const bool select = (flags & 1) != 0 || !style.tagged;
  const std::string_view rest = input.substr(3);
  const std::string name(rest.substr(0, rest.size() / 2));
  const std::string hex = HexOf(rest.substr(rest.size() / 2), row.length);

  if (Carries(name)) {
    // The first line decides how the reader takes the list's line ends:
    // one of a plain name, or the fuzzed name itself (a name ending in a
    // carriage return must not turn the list into a CR LF list).
    for (const std::string_view first : {std::string_view("first"), std::string_view(name)}) {
      const std::string list = multisum::lines::ChecksumLine(row, hex, first, style) +
                               multisum::lines::ChecksumLine(row, hex, name, style);
      const std::vector<Told> read = ReadBack(list, select ? &row : nullptr, style.zero);
      Require(read.size() == 2);
      for (const Told& line : read) {
        Require(line.kind == Record::Kind::kChecksum);
        Require(line.row == &row);
        Require(line.digest_text == hex);
        Require(line.form.tagged == style.tagged);
        Require(line.form.binary == (style.binary && !style.tagged));
      }
      Require(read[0].name == first);
      Require(read[1].name == name);
    }
  }

  for (const bool zero : {false, true}) {
    ReadBack(std::string(input), nullptr, zero);
    ReadBack(std::string(input), &row, zero);
  }
  return 0;
}
