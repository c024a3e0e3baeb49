#include "cli/mode_choice.hpp"

#include <span>
#include <string_view>
#include <vector>

#include "base/message.hpp"
#include "cli/option_table.hpp"

namespace multisum::cli {
namespace {

// The modes that take over from every other option, the first taking
// precedence.
constexpr Mode kTakingOver[] = {Mode::kVersion, Mode::kAuthor, Mode::kInstall};

// The modes that an option selects, in the order in which refusals name
// them.
constexpr Mode kSelected[] = {Mode::kVerification, Mode::kExpectedDigest, Mode::kMerge,
                              Mode::kAudit, Mode::kUpdate};

std::string_view DoingIn(Mode mode) {
  switch (mode) {
    case Mode::kFileDigest: return "digesting files";
    case Mode::kStandardInputDigest: return "digesting standard input";
    case Mode::kVerification: return "verifying checksums";
    case Mode::kExpectedDigest: return "checking a file against a digest";
    case Mode::kMerge: return "merging checksum lists";
    case Mode::kAudit: return "auditing a checksum list";
    case Mode::kUpdate: return "updating a checksum list";
    case Mode::kVersion:
    case Mode::kAuthor:
    case Mode::kInstall: break;
  }
  return "";
}

// The name by which the option of ROW was put in effect; empty when it is
// not in effect.
std::string_view GivenAs(const CommandLine& command_line, std::size_t row) {
  return row < command_line.given_as.size() ? command_line.given_as[row] : std::string_view();
}

bool InEffect(const CommandLine& command_line, std::string_view name) {
  const std::optional<std::size_t> row = FindOption(name);
  return row && !GivenAs(command_line, *row).empty();
}

// The option NAME as messages write it.
std::string Dashed(std::string_view name) { return std::string("-").append(name); }

// "-a", "-a or -b", "-a, -b or -c".
std::string Alternatives(const std::vector<std::string_view>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text.append(i + 1 == names.size() ? " or " : ", ");
    text.append(Dashed(names[i]));
  }
  return text;
}

// The options that select the modes of SERVES.
std::string SelectorsOf(ModeSet serves) {
  std::vector<std::string_view> names;
  for (Mode mode : kSelected) {
    if (!serves.Contains(mode)) continue;
    for (const OptionRow& row : OptionTable()) {
      if (row.selects == mode) names.push_back(row.LongName());
    }
  }
  return Alternatives(names);
}

// An option that serves only modes an option selects says which; one that
// serves a digest mode says what the mode chosen does instead.
std::string Outside(const OptionRow& row, std::string_view given_as, Mode mode) {
  const std::string name = Dashed(given_as);
  if (!row.serves.Contains(Mode::kFileDigest) && !row.serves.Contains(Mode::kStandardInputDigest)) {
    return WithMessagePrefix(name + " is meaningful only with " + SelectorsOf(row.serves));
  }
  return WithMessagePrefix(name + " is meaningless when " + std::string(DoingIn(mode)));
}

std::optional<Mode> TakingOver(const CommandLine& command_line) {
  const std::span<const OptionRow> table = OptionTable();
  for (Mode mode : kTakingOver) {
    for (std::size_t row = 0; row < table.size(); ++row) {
      if (table[row].selects == mode && !GivenAs(command_line, row).empty()) return mode;
    }
  }
  return std::nullopt;
}

// Whether an operand is left, or an option in effect gives names.
bool NamesGiven(const CommandLine& command_line, bool operands_left) {
  if (operands_left) return true;
  const std::span<const OptionRow> table = OptionTable();
  for (std::size_t row = 0; row < table.size(); ++row) {
    if (table[row].gives_names && !GivenAs(command_line, row).empty()) return true;
  }
  return false;
}

// The options that give names, as one that needs them says.
std::string NameGivers() {
  std::vector<std::string_view> names;
  for (const OptionRow& row : OptionTable()) {
    if (row.gives_names) names.push_back(row.LongName());
  }
  return Alternatives(names);
}

// The mode the options select, else the digest; two options that select a
// mode are refused, by the names given, in the order of the table.
ModeChoice Select(const CommandLine& command_line, bool names) {
  const std::span<const OptionRow> table = OptionTable();
  std::optional<std::size_t> selector;
  for (std::size_t row = 0; row < table.size(); ++row) {
    const std::string_view given_as = GivenAs(command_line, row);
    if (given_as.empty() || !table[row].selects) continue;
    if (selector) {
      return {*table[*selector].selects,
              WithMessagePrefix(Dashed(GivenAs(command_line, *selector)) + " and " +
                                Dashed(given_as) + " cannot be given together")};
    }
    selector = row;
  }
  if (selector) return {*table[*selector].selects, std::nullopt};
  return {names ? Mode::kFileDigest : Mode::kStandardInputDigest, std::nullopt};
}

// The first option in effect, in the order of the table, that MODE has no
// use for; then the first without an option it needs; then the first
// without the NAMES it needs.
std::optional<std::string> Refuse(const CommandLine& command_line, Mode mode, bool names) {
  const std::span<const OptionRow> table = OptionTable();
  for (std::size_t row = 0; row < table.size(); ++row) {
    const std::string_view given_as = GivenAs(command_line, row);
    if (!given_as.empty() && !table[row].Serves(mode)) return Outside(table[row], given_as, mode);
  }
  for (std::size_t row = 0; row < table.size(); ++row) {
    const std::string_view given_as = GivenAs(command_line, row);
    if (given_as.empty() || table[row].needs.empty() || InEffect(command_line, table[row].needs)) {
      continue;
    }
    return WithMessagePrefix(Dashed(given_as) + " is meaningful only with " +
                             Dashed(table[row].needs));
  }
  for (std::size_t row = 0; row < table.size() && !names; ++row) {
    const std::string_view given_as = GivenAs(command_line, row);
    if (given_as.empty() || table[row].without_names.empty()) continue;
    return WithMessagePrefix(Dashed(given_as) + " without an operand or " + NameGivers() + " " +
                             std::string(table[row].without_names));
  }
  return std::nullopt;
}

}  // namespace

ModeChoice ChooseMode(const CommandLine& command_line, bool operands_left) {
  if (const std::optional<Mode> mode = TakingOver(command_line)) return {*mode, std::nullopt};
  const bool names = NamesGiven(command_line, operands_left);
  ModeChoice choice = Select(command_line, names);
  if (!choice.refusal) choice.refusal = Refuse(command_line, choice.mode, names);
  return choice;
}

}  // namespace multisum::cli
