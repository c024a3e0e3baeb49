/*
 * Turns the argument list into a CommandLine and derives the usage text, the name lists and the
 * value kinds from the same option table. The parser walks the arguments once, looks each option
 * up by name and lets its table row decide how the value is stored, until the first operand or
 * "--" leaves the rest as operands. A refusal or a request for help returns a fresh result in
 * place of the partly filled one. The row position that the lookup gives also indexes the record
 * of the name each option was given by, so both must follow the table's order.
 */
#include "cli/options.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "cli/option_table.hpp"
#include "cli/quote.hpp"

namespace multisum::cli {
namespace {

// Matched exactly, case included: "-quiet=yes" and "-quiet=tRUE" are refused.
constexpr std::array<std::string_view, 6> kTrueWords = {"1", "t", "T", "TRUE", "true", "True"};
constexpr std::array<std::string_view, 6> kFalseWords = {"0",     "f",     "F",
                                                         "FALSE", "false", "False"};

template <std::size_t N>
bool IsOneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  for (std::string_view candidate : words) {
    if (candidate == word) return true;
  }
  return false;
}

// Starts from an empty CommandLine, so nothing parsed before the error reaches the caller.
CommandLine Bad(std::string message) {
  CommandLine result;
  result.outcome = ParseOutcome::kBad;
  result.message = std::move(message);
  return result;
}

CommandLine Help() {
  CommandLine result;
  result.outcome = ParseOutcome::kHelp;
  return result;
}

// Walks the arguments; each option consumes itself and, for a value option
// without "=", the next argument too.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {
    // One slot for each table row, sized before parsing because ParseOption indexes it by the row
    // found.
    result_.given_as.resize(OptionTable().size());
  }

  CommandLine Parse() {
    while (next_ < arguments_.size()) {
      const std::string& argument = arguments_[next_];
      // A lone "-" or an empty argument is an operand. The first operand ends the options: "-r",
      // "dir", "-z" leaves "dir" and "-z" as operands.
      if (argument.size() < 2 || argument[0] != '-') break;
      // Advanced before the option is parsed, since SetValue takes its value from this position.
      ++next_;
      if (argument == "--") {
        result_.operands_after_double_hyphen = true;
        break;
      }
      std::optional<CommandLine> stop = ParseOption(argument);
      if (stop) return *stop;
    }
    result_.operands.assign(arguments_.begin() + static_cast<std::ptrdiff_t>(next_),
                            arguments_.end());
    return result_;
  }

 private:
  // Returns a finished result when the option ends parsing.
  std::optional<CommandLine> ParseOption(const std::string& argument) {
    std::string_view text(argument);
    // One or two hyphens mean the same; a third is left in the text and refused below.
    text.remove_prefix(text.substr(0, 2) == "--" ? 2 : 1);
    if (text.empty() || text[0] == '-' || text[0] == '=') {
      return Bad("bad flag syntax: " + argument);
    }
    std::string_view name = text;
    std::optional<std::string_view> value;
    // The first "=" splits, so "-also=x=y" gives the name "also" and the value "x=y".
    if (std::size_t equals = text.find('=', 1); equals != std::string_view::npos) {
      name = text.substr(0, equals);
      value = text.substr(equals + 1);
    }
    const std::optional<std::size_t> row = FindOption(name);
    if (!row) return Bad("flag provided but not defined: -" + std::string(name));
    const OptionRow& option = OptionTable()[*row];
    // Tested before the flag and the store, which are both null in the help row.
    if (option.help) return Help();
    if (option.flag != nullptr) {
      std::optional<CommandLine> stop = SetBoolean(name, result_.*(option.flag), value);
      // Follows the flag's present value: "-quiet -quiet=false" ends with an empty record, as if
      // the option were not given.
      result_.given_as[*row] = result_.*(option.flag) ? std::string(name) : std::string();
      return stop;
    }
    return SetValue(name, option, value, result_.given_as[*row]);
  }

  // A boolean option takes a value only when it is attached with "=".
  static std::optional<CommandLine> SetBoolean(std::string_view name, bool& flag,
                                               std::optional<std::string_view> value) {
    // Without "=" the option is true and the next argument stays untouched; with "=" and nothing
    // after it, the empty text is in neither word list and is refused.
    if (!value || IsOneOf(*value, kTrueWords)) {
      flag = true;
    } else if (IsOneOf(*value, kFalseWords)) {
      flag = false;
    } else {
      return Bad("invalid boolean value " + QuoteText(*value) + " for -" + std::string(name) +
                 ": parse error");
    }
    return std::nullopt;
  }

  // A value option takes the text after "=", or else the next argument
  // whatever it looks like; a text not of the option's form is refused. The
  // value given puts the option in effect, GIVEN_AS telling by which name.
  std::optional<CommandLine> SetValue(std::string_view name, const OptionRow& option,
                                      std::optional<std::string_view> value,
                                      std::string& given_as) {
    if (!value) {
      // Even "--" or another option's spelling is taken as the value; just the end of the
      // arguments is an error.
      if (next_ == arguments_.size()) return Bad("flag needs an argument: -" + std::string(name));
      value = arguments_[next_++];
    }
    if (const Refusal refusal = option.store(result_, *value)) {
      return Bad("invalid value " + QuoteText(*value) + " for -" + std::string(name) + ": " +
                 *refusal);
    }
    // "-install=d -install=" ends with no name recorded, since the later empty value clears the
    // earlier one. For other options an empty value that the store accepts still counts as given.
    const bool in_effect = !(option.empty_is_absent && value->empty());
    given_as = in_effect ? std::string(name) : std::string();
    return std::nullopt;
  }

  // Held by reference, so the vector must outlive the parser.
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  CommandLine result_;
};

// One entry of the usage text: the name, with the word of a value option,
// and the description; a second name of an option refers to the first.
struct UsageEntry {
  std::string_view name;
  // Points into the table's static array, so sorting the entries leaves it valid.
  const OptionRow* option;
};

std::string DescriptionOf(const UsageEntry& entry) {
  std::string description(entry.option->description);
  const std::string_view first = entry.option->names[0];
  if (entry.name != first) description.append(" (same as -").append(first).append(")");
  return description;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  return Parser(arguments).Parse();
}

// "--check=x" gives "check". For "-" and "--" the name left is empty, which the lookup never
// matches. The result views the operand's own characters, so these must outlive it.
std::optional<std::string_view> MisplacedOptionName(std::string_view operand) {
  if (!operand.starts_with('-')) return std::nullopt;
  operand.remove_prefix(operand.starts_with("--") ? 2 : 1);
  const std::string_view name = operand.substr(0, operand.find('='));
  const std::optional<std::size_t> row = FindOption(name);
  if (!row || OptionTable()[*row].name_after_operands) return std::nullopt;
  return name;
}

std::vector<std::string_view> OptionNames() {
  std::vector<std::string_view> names;
  for (const OptionRow& option : OptionTable()) {
    for (std::string_view name : option.names) {
      if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

std::string_view ValueKindName(ValueKind kind) {
  switch (kind) {
    case ValueKind::kNone: return "none";
    case ValueKind::kText: return "text";
    case ValueKind::kNumber: return "number";
    case ValueKind::kPattern: return "pattern";
    case ValueKind::kList: return "list";
    case ValueKind::kFile: return "file";
    case ValueKind::kDirectory: return "directory";
    case ValueKind::kCommand: return "command";
  }
  return "text";
}

std::vector<OptionValue> OptionValues() {
  std::vector<OptionValue> values;
  for (const OptionRow& option : OptionTable()) {
    // A row's kind defaults to kText, so a boolean or help row is recognized by its null store
    // instead.
    const ValueKind kind = option.store == nullptr ? ValueKind::kNone : option.value_kind;
    for (std::string_view name : option.names) {
      if (!name.empty()) values.push_back({name, kind});
    }
  }
  return values;
}

std::vector<std::string> UsageLines(const std::string& argument_zero) {
  std::vector<UsageEntry> entries;
  for (const OptionRow& option : OptionTable()) {
    if (option.help) continue;
    for (std::string_view name : option.names) {
      if (!name.empty()) entries.push_back({name, &option});
    }
  }
  // Table order is not enough once both names have entries: the row of "b" and "binary" stands
  // after "base64", yet "b" must come first.
  std::sort(entries.begin(), entries.end(),
            [](const UsageEntry& a, const UsageEntry& b) { return a.name < b.name; });
  std::vector<std::string> lines = {"Usage of " + argument_zero + ":\n"};
  for (const UsageEntry& entry : entries) {
    std::string heading = "  -" + std::string(entry.name);
    if (!entry.option->value_word.empty()) heading.append(" ").append(entry.option->value_word);
    lines.push_back(heading + "\n");
    // Written even when the description is empty, so each name keeps its two lines.
    lines.push_back("    \t" + DescriptionOf(entry) + "\n");
  }
  return lines;
}

}  // namespace multisum::cli
