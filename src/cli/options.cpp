#include "cli/options.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "cli/quote.hpp"

namespace multisum::cli {
namespace {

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

// Every option, in the order of their names, which is the order of the
// usage text. A boolean option names the value it sets; -install, the one
// text option, names none.
struct OptionDefinition {
  std::string_view name;
  bool CommandLine::*flag;
  std::string_view description;
};

// The empty descriptions of -author and -install are the tool's exact text.
constexpr OptionDefinition kOptions[] = {
    {"author", &CommandLine::author, ""},
    {"c", &CommandLine::check, "read checksum lists and verify them"},
    {"check", &CommandLine::check, "read checksum lists and verify them (same as -c)"},
    {"ignore-missing", &CommandLine::ignore_missing,
     "when verifying, pass over listed files that do not exist"},
    {"install", nullptr, ""},
    {"quiet", &CommandLine::quiet, "when verifying, print no line for a file that is OK"},
    {"r", &CommandLine::recursive, "digest every file below each directory named, at any depth"},
    {"recursive", &CommandLine::recursive,
     "digest every file below each directory named, at any depth (same as -r)"},
    {"status", &CommandLine::status, "when verifying, print nothing: the exit status tells"},
    {"strict", &CommandLine::strict, "when verifying, fail on improperly formatted lines"},
    {"tag", &CommandLine::tag, "write checksum lines as TAG (NAME) = HEX"},
    {"version", &CommandLine::version, "print the version and exit"},
};

const OptionDefinition* FindOption(std::string_view name) {
  for (const OptionDefinition& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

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

// Walks the arguments; each option consumes itself and, for -install without
// "=", the next argument too.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  CommandLine Parse() {
    while (next_ < arguments_.size()) {
      const std::string& argument = arguments_[next_];
      if (argument.size() < 2 || argument[0] != '-') break;
      ++next_;
      if (argument == "--") break;
      std::optional<CommandLine> stop = ParseOption(argument);
      if (stop) return *stop;
    }
    result_.operands.assign(arguments_.begin() + static_cast<std::ptrdiff_t>(next_),
                            arguments_.end());
    if (result_.check && result_.recursive) {
      return Bad("multisum: -recursive is meaningless when verifying checksums");
    }
    return result_;
  }

 private:
  // Returns a finished result when the option ends parsing.
  std::optional<CommandLine> ParseOption(const std::string& argument) {
    std::string_view text(argument);
    text.remove_prefix(text.substr(0, 2) == "--" ? 2 : 1);
    if (text.empty() || text[0] == '-' || text[0] == '=') {
      return Bad("bad flag syntax: " + argument);
    }
    std::string_view name = text;
    std::optional<std::string_view> value;
    if (std::size_t equals = text.find('=', 1); equals != std::string_view::npos) {
      name = text.substr(0, equals);
      value = text.substr(equals + 1);
    }
    const OptionDefinition* option = FindOption(name);
    if (option == nullptr) {
      if (name == "h" || name == "help") return Help();
      return Bad("flag provided but not defined: -" + std::string(name));
    }
    if (option->flag == nullptr) return SetInstall(name, value);
    return SetBoolean(name, result_.*(option->flag), value);
  }

  // A boolean option takes a value only when it is attached with "=".
  std::optional<CommandLine> SetBoolean(std::string_view name, bool& flag,
                                        std::optional<std::string_view> value) {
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

  std::optional<CommandLine> SetInstall(std::string_view name,
                                        std::optional<std::string_view> value) {
    if (value) {
      result_.install = std::string(*value);
    } else if (next_ < arguments_.size()) {
      result_.install = arguments_[next_++];
    } else {
      return Bad("flag needs an argument: -" + std::string(name));
    }
    return std::nullopt;
  }

  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  CommandLine result_;
};

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  return Parser(arguments).Parse();
}

std::vector<std::string> UsageLines(const std::string& argument_zero) {
  std::vector<std::string> lines = {"Usage of " + argument_zero + ":\n"};
  for (const OptionDefinition& option : kOptions) {
    const std::string_view kind = option.flag == nullptr ? " string" : "";
    lines.push_back("  -" + std::string(option.name) + std::string(kind) + "\n");
    lines.push_back("    \t" + std::string(option.description) + "\n");
  }
  return lines;
}

}  // namespace multisum::cli
