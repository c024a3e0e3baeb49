// The option table: every option once, with all that the parser, the usage
// text, the choice of the mode and its refusals know of it.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/command_line.hpp"
#include "cli/mode_set.hpp"

namespace multisum::cli {

// What is wrong with the value given to an option; none when it is right.
using Refusal = std::optional<std::string>;

// Parses TEXT, the value given to an option, into the command line; for a
// text not of the option's form, leaves it as it was and says why.
using StoreValue = Refusal (*)(CommandLine& command_line, std::string_view text);

// What the word after an option is, as the shell's completion offers it:
// file or directory names, a command name, or words it cannot guess.
enum class ValueKind { kNone, kText, kNumber, kPattern, kList, kFile, kDirectory, kCommand };

// One option. A boolean option names the value it sets; a value option
// names how its text is parsed and stored, and the word that stands for it
// in the usage text; the help option ends parsing with the usage text.
//
// An option is in effect when a boolean is true or a value is given. One
// in effect that selects a mode chooses it; one in a mode it neither
// selects nor serves, or without the option or the names it needs, makes
// the command line malformed.
struct OptionRow {
  std::array<std::string_view, 2> names{};  // the short name first; the second may be empty
  bool CommandLine::*flag = nullptr;      // a boolean option's value, or null
  StoreValue store = nullptr;             // a value option's parse, or null
  std::string_view value_word;
  ValueKind value_kind = ValueKind::kText;  // what a value option's value is, for completion
  std::string_view description;
  std::optional<Mode> selects;  // the mode it chooses
  ModeSet serves;               // the modes, other than one it selects, where it means something
  std::string_view needs;       // the long name of an option it means nothing without
  // What it would do without names to work on, from an operand or an option
  // that gives them, which makes the command line malformed; empty for an
  // option that needs none.
  std::string_view without_names;
  // It names files to work on as operands do: with it the digest mode is
  // the file digest, never the digest of standard input.
  bool gives_names = false;
  // An empty value is as if the option were not given.
  bool empty_is_absent = false;
  // An operand spelled like this option, after the first operand, is a
  // name and nothing more; for the others it is refused unless a file of
  // that name exists, since a script that placed it there meant an option.
  bool name_after_operands = false;
  // The usage text itself: any value is ignored, and it lists no entry for
  // this option.
  bool help = false;

  // The name that messages use when they name the option themselves.
  constexpr std::string_view LongName() const { return names[1].empty() ? names[0] : names[1]; }
  constexpr bool Serves(Mode mode) const { return serves.Contains(mode) || selects == mode; }

  // The row with one more of the properties above, for writing the table.
  constexpr OptionRow Selecting(Mode mode) const {
    OptionRow row = *this;
    row.selects = mode;
    return row;
  }
  constexpr OptionRow Needing(std::string_view option) const {
    OptionRow row = *this;
    row.needs = option;
    return row;
  }
  constexpr OptionRow Taking(ValueKind kind) const {
    OptionRow row = *this;
    row.value_kind = kind;
    return row;
  }
  constexpr OptionRow NeedingNames(std::string_view without) const {
    OptionRow row = *this;
    row.without_names = without;
    return row;
  }
  constexpr OptionRow GivingNames() const {
    OptionRow row = *this;
    row.gives_names = true;
    return row;
  }
  constexpr OptionRow EmptyIsAbsent() const {
    OptionRow row = *this;
    row.empty_is_absent = true;
    return row;
  }
  constexpr OptionRow NameAfterOperands() const {
    OptionRow row = *this;
    row.name_after_operands = true;
    return row;
  }
};

// Every row, in the order of the names.
std::span<const OptionRow> OptionTable();

// The position in the table of the row that NAME names, without its
// hyphen; none for a name that is not an option's.
std::optional<std::size_t> FindOption(std::string_view name);

}  // namespace multisum::cli
