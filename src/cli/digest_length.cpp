/*
 * Turns the text of a length option into a number of bits, then into a row of the digest table.
 * ParseLengthBits judges the text alone, against the longest digest among the rows marked
 * kLengthOption; ChooseLength then holds the number against the row selected and redirects the
 * caller's pointer. A number may therefore pass the first and still be refused by the second.
 */
#include "cli/digest_length.hpp"

#include <algorithm>
#include <charconv>

#include "base/message.hpp"
#include "cli/digits.hpp"

namespace multisum::cli {
namespace {

// The commands whose length may be chosen, "a, b or c".
std::string CommandsWithLengths() {
  std::string names;
  std::size_t count = 0;
  for (const digest::DigestRow& row : digest::HashCommands) {
    if (row.form != digest::kLengthOption) continue;
    if (count++ > 0) names.append(" or ");
    names.append(row.command);
  }
  return names;
}

}  // namespace

unsigned MostLengthBits() {
  std::size_t most = 0;
  for (const digest::DigestRow& row : digest::HashCommands) {
    if (row.form == digest::kLengthOption) most = std::max(most, row.length * 8);
  }
  return static_cast<unsigned>(most);
}

std::optional<unsigned> ParseLengthBits(std::string_view text) {
  if (!IsDigits(text)) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // An overflowing number sets the error and is refused, not wrapped. 12 fails as 12 % 8 is 4,
  // while 0 passes.
  if (error != std::errc() || end != text.data() + text.size() || value % 8 != 0 ||
      value > MostLengthBits()) {
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> ChooseLength(const digest::DigestRow*& row, unsigned bits) {
  if (row == nullptr || row->form != digest::kLengthOption) {
    return WithMessagePrefix("-l is meaningful only with " + CommandsWithLengths());
  }
  const digest::DigestRow* chosen =
      bits == 0 ? &digest::FullLength(*row) : digest::WithLength(*row, bits / 8);
  // ROW still points at the old row here, so a refusal can name its command and leaves the
  // caller's choice unchanged.
  if (chosen == nullptr) {
    return WithMessagePrefix("-l " + std::to_string(bits) + " is longer than the digest of " +
                             std::string(row->command));
  }
  row = chosen;
  return std::nullopt;
}

}  // namespace multisum::cli
