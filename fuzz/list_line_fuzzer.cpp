// Checksum list lines on arbitrary bytes, read through the line reader.
//
// The first bytes choose an algorithm, a line form and whether a command is
// selected; the rest is a file name (any bytes) and a digest. Checked: the
// line that the program would write for that name reads back, through a
// pipe and the line reader, as the same name, algorithm and digest
// (escaping and unescaping are inverse, and names holding brackets, " = ",
// backslashes or line ends do not confuse the forms). The raw input is then
// read as a whole list, line by line, under every selection: nothing may
// crash, and no line handed out may be longer than the reader's bound.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "digest/checksum_line.hpp"
#include "digest/digest_table.hpp"
#include "verify/line_reader.hpp"
#include "verify/list_line.hpp"

namespace {

using multisum::digest::DigestRow;
using multisum::digest::HashCommands;
using multisum::verify::LineReader;
using multisum::verify::ListLine;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Bytes kept in one pipe without a reader: the whole input fits.
constexpr std::size_t kInputLimit = 60000;

enum class Form { kPlain, kTagged, kBracketed };

std::string HexOf(std::string_view bytes, std::size_t length) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::size_t i = 0; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(i < bytes.size() ? bytes[i] : 0);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

// The line, without its line feed, in FORM.
std::string LineFor(Form form, const DigestRow& row, const std::string& hex,
                    const std::string& name) {
  const bool escaped = multisum::digest::NeedsEscape(name);
  const std::string written = escaped ? multisum::digest::EscapeName(name) : name;
  std::string line;
  switch (form) {
    case Form::kPlain:
      line = multisum::digest::PlainChecksumLine(hex, written);
      if (escaped) line.insert(0, 1, '\\');
      break;
    case Form::kTagged:
      line = multisum::digest::TaggedChecksumLine(row, hex, name);
      break;
    case Form::kBracketed:
      line = std::string(escaped ? "\\" : "") + std::string(row.tag) + "(" + written + ")= " + hex + "\n";
      break;
  }
  line.pop_back();
  return line;
}

// Everything the line reader hands out for TEXT, each line read as a list
// line under SELECTED; the first line read is returned.
ListLine ReadBack(const std::string& text, const DigestRow* selected) {
  int fds[2];
  Require(pipe(fds) == 0);
  Require(write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  close(fds[1]);
  LineReader reader(fds[0]);
  ListLine first;
  bool have_first = false;
  std::string_view line;
  for (;;) {
    const LineReader::Outcome outcome = reader.Next(line);
    if (outcome == LineReader::Outcome::kEnd) break;
    Require(outcome != LineReader::Outcome::kFailed);
    if (outcome == LineReader::Outcome::kTooLong) continue;
    Require(line.size() <= LineReader::kLongestLine);
    ListLine read = multisum::verify::ReadListLine(line, selected);
    if (!have_first) first = std::move(read);
    have_first = true;
  }
  close(fds[0]);
  return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3 || size > kInputLimit) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const DigestRow& row = HashCommands[static_cast<unsigned char>(input[0]) % HashCommands.size()];
  const auto form = static_cast<Form>(static_cast<unsigned char>(input[1]) % 3);
  const bool select = (static_cast<unsigned char>(input[2]) & 1) != 0 || form == Form::kPlain;
  const std::string_view rest = input.substr(3);
  const std::string name(rest.substr(0, rest.size() / 2));
  const std::string hex = HexOf(rest.substr(rest.size() / 2), row.length);

  if (!name.empty()) {
    const ListLine read = ReadBack(LineFor(form, row, hex, name) + "\n", select ? &row : nullptr);
    Require(read.kind == ListLine::Kind::kChecksum);
    Require(read.row == &row);
    Require(read.name == name);
    Require(read.digest_text == hex);
  }

  ReadBack(std::string(input), nullptr);
  ReadBack(std::string(input), &row);
  return 0;
}
