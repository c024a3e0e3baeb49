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
    if (name == "author") return SetAuthor(name, value);
    if (name == "install") return SetInstall(name, value);
    if (name == "h" || name == "help") return Help();
    return Bad("flag provided but not defined: -" + std::string(name));
  }

  std::optional<CommandLine> SetAuthor(std::string_view name,
                                       std::optional<std::string_view> value) {
    if (!value || IsOneOf(*value, kTrueWords)) {
      result_.author = true;
    } else if (IsOneOf(*value, kFalseWords)) {
      result_.author = false;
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
  // The descriptions after each tab are empty: that is the tool's exact text.
  return {"Usage of " + argument_zero + ":\n", "  -author\n", "    \t\n",
          "  -install string\n", "    \t\n"};
}

}  // namespace multisum::cli
