// The command-line parser and the %q quoting of its messages on arbitrary
// bytes. The input, split at NUL bytes, is the argument vector after
// argument zero, so every shape of option, value and operand comes up.
//
// Checked: parsing never fails in any other way than by its outcome; a
// message is set exactly for a bad command line; the operands of a run are
// the tail of the arguments, in order; the mode a run chooses is one that
// an option in effect selects, or a digest when none does. The quoted text
// is enclosed in double quotes, holds only printable ASCII and valid UTF-8,
// and unquotes back to the very bytes it was made from, so no two texts
// quote alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.hpp"
#include "cli/mode_choice.hpp"
#include "cli/options.hpp"
#include "cli/quote.hpp"
#include "reference/utf8_encode.hpp"

namespace {

using multisum::cli::CommandLine;
using multisum::cli::ParseOutcome;

void Require(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> SplitAtNul(std::string_view bytes) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = bytes.find('\0', start);
    if (nul == std::string_view::npos) {
      arguments.emplace_back(bytes.substr(start));
      return arguments;
    }
    arguments.emplace_back(bytes.substr(start, nul - start));
    start = nul + 1;
  }
}

// A refusal says something; an accepted mode that an option selects has
// that option in effect, and a digest is chosen only where none is; in a
// checksum mode every option in effect serves it, while the version, the
// author notice and the installer take every option.
void CheckModeChoice(const CommandLine& parsed) {
  const auto table = multisum::cli::OptionTable();
  for (const bool operands_left : {false, true}) {
    const multisum::cli::ModeChoice choice = multisum::cli::ChooseMode(parsed, operands_left);
    if (choice.refusal) {
      Require(!choice.refusal->empty());
      continue;
    }
    using multisum::cli::Mode;
    const bool taking_over = choice.mode == Mode::kVersion || choice.mode == Mode::kAuthor ||
                             choice.mode == Mode::kInstall;
    bool selected = false;
    for (std::size_t row = 0; row < table.size(); ++row) {
      const bool in_effect = !parsed.given_as[row].empty();
      selected = selected || (in_effect && table[row].selects == choice.mode);
      if (in_effect && !taking_over) Require(table[row].Serves(choice.mode));
    }
    const bool digest =
        choice.mode == Mode::kFileDigest || choice.mode == Mode::kStandardInputDigest;
    Require(selected != digest);
  }
}

void CheckParse(const std::vector<std::string>& arguments) {
  const CommandLine parsed = multisum::cli::ParseCommandLine(arguments);
  Require((parsed.outcome == ParseOutcome::kBad) == !parsed.message.empty());
  if (parsed.outcome != ParseOutcome::kRun) return;
  Require(parsed.operands.size() <= arguments.size());
  const std::size_t first = arguments.size() - parsed.operands.size();
  for (std::size_t i = 0; i < parsed.operands.size(); ++i) {
    Require(parsed.operands[i] == arguments[first + i]);
  }
  CheckModeChoice(parsed);
}

// Every byte of QUOTED is printable ASCII or part of a valid UTF-8
// character.
bool IsPrintableUtf8(std::string_view quoted) {
  std::size_t position = 0;
  while (position < quoted.size()) {
    const auto character = multisum::utf8::DecodeForward(quoted, position);
    if (!character.valid) return false;
    if (character.code_point < 0x20 || character.code_point == 0x7F) return false;
    position += character.length;
  }
  return true;
}

std::optional<char32_t> HexValue(std::string_view digits) {
  char32_t value = 0;
  for (char digit : digits) {
    value <<= 4;
    if (digit >= '0' && digit <= '9') {
      value |= static_cast<char32_t>(digit - '0');
    } else if (digit >= 'a' && digit <= 'f') {
      value |= static_cast<char32_t>(digit - 'a' + 10);
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// The bytes that the body of a quoted text stands for; none when an escape
// is not one that the quoting writes.
std::optional<std::string> Unquote(std::string_view body) {
  static constexpr std::string_view kLetters = "abtnvfr";
  std::string out;
  std::size_t i = 0;
  while (i < body.size()) {
    if (body[i] == '"') return std::nullopt;  // a bare quote would end the text
    if (body[i] != '\\') {
      out += body[i++];
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    const char kind = body[i++];
    if (kind == '"' || kind == '\\') {
      out += kind;
    } else if (std::size_t letter = kLetters.find(kind); letter != std::string_view::npos) {
      out += static_cast<char>(7 + letter);
    } else {
      const std::size_t digits = kind == 'x' ? 2 : kind == 'u' ? 4 : kind == 'U' ? 8 : 0;
      if (digits == 0 || body.size() - i < digits) return std::nullopt;
      const std::optional<char32_t> value = HexValue(body.substr(i, digits));
      if (!value) return std::nullopt;
      i += digits;
      if (kind == 'x') {
        out += static_cast<char>(*value);
      } else {
        out += multisum::utf8::Encode(*value);
      }
    }
  }
  return out;
}

void CheckQuote(std::string_view bytes) {
  const std::string quoted = multisum::cli::QuoteText(bytes);
  Require(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  Require(IsPrintableUtf8(quoted));
  const std::string_view body = std::string_view(quoted).substr(1, quoted.size() - 2);
  const std::optional<std::string> original = Unquote(body);
  Require(original.has_value() && *original == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckParse(SplitAtNul(bytes));
  CheckQuote(bytes);
  return 0;
}
