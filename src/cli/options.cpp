#include "cli/options.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "base/message.hpp"
#include "cli/digest_length.hpp"
#include "cli/digits.hpp"
#include "cli/job_count.hpp"
#include "cli/quote.hpp"
#include "expand/exclude.hpp"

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

constexpr unsigned Bits(Mode mode) { return static_cast<unsigned>(mode); }

constexpr unsigned kDigests = Bits(Mode::kFileDigest) | Bits(Mode::kStandardInputDigest);
constexpr unsigned kVerifying = Bits(Mode::kVerification);
constexpr unsigned kMerging = Bits(Mode::kMerge);
constexpr unsigned kAuditing = Bits(Mode::kAudit);
constexpr unsigned kUpdating = Bits(Mode::kUpdate);
// The modes that the version, the author notice and the installer take
// over from: an option that chooses one of them never stands in the way.
constexpr unsigned kEveryMode =
    kDigests | kVerifying | kMerging | kAuditing | kUpdating | Bits(Mode::kOther);
// Every mode that digests or verifies files, which merging does not.
constexpr unsigned kEveryModeButMerging = kEveryMode & ~kMerging;

// What is wrong with the value given to an option; none when it is right.
using Refusal = std::optional<std::string>;

// Parses TEXT, the value given to an option, into the command line; for a
// text not of the option's form, leaves it as it was and says why.
using StoreValue = Refusal (*)(CommandLine& command_line, std::string_view text);

// One option. A boolean option names the value it sets; a value option
// names how its text is parsed and stored, and the word that stands for it
// in the usage text; the help option ends parsing with the usage text.
struct OptionDefinition {
  std::array<std::string_view, 2> names;  // the short name first; the second may be empty
  bool CommandLine::*flag;                // a boolean option's value, or null
  StoreValue store;                       // a value option's parse, or null
  std::string_view value_word;
  std::string_view description;
  unsigned modes;  // where the option means something, and always Mode::kOther
  // An operand spelled like this option, after the first operand, is a
  // name and nothing more; for the others it is refused unless a file of
  // that name exists, since a script that placed it there meant an option.
  bool name_after_operands = false;
  // The usage text itself: any value is ignored, and it lists no entry for
  // this option.
  bool help = false;
  // What a value option's value is, for the shell's completion.
  ValueKind value_kind = ValueKind::kText;

  constexpr OptionDefinition Taking(ValueKind kind) const {
    OptionDefinition option = *this;
    option.value_kind = kind;
    return option;
  }
};

constexpr unsigned kVerifyingOnly = kVerifying | Bits(Mode::kOther);
constexpr unsigned kDigestsOnly = kDigests | Bits(Mode::kOther);
// The verification options that the audit reads its list with too, and
// -status, which quiets the update as well.
constexpr unsigned kChecking = kVerifyingOnly | kAuditing;
constexpr unsigned kNames = kDigestsOnly | kAuditing | kUpdating;
constexpr unsigned kLineForms = kDigestsOnly | kUpdating;

constexpr OptionDefinition Boolean(std::array<std::string_view, 2> names, bool CommandLine::*flag,
                                   std::string_view description, unsigned modes) {
  return {names, flag, nullptr, "", description, modes};
}

constexpr OptionDefinition Value(std::array<std::string_view, 2> names, StoreValue store,
                                 std::string_view value_word, std::string_view description,
                                 unsigned modes) {
  return {names, nullptr, store, value_word, description, modes};
}

// The text as it is, the last one given.
template <std::string CommandLine::*Member>
Refusal StoreText(CommandLine& command_line, std::string_view text) {
  command_line.*Member = std::string(text);
  return std::nullopt;
}

// Each text in the order given.
template <std::vector<std::string> CommandLine::*Member>
Refusal AppendText(CommandLine& command_line, std::string_view text) {
  (command_line.*Member).emplace_back(text);
  return std::nullopt;
}

// A pattern is checked where it is given, so that a refusal can say what is
// wrong with it before anything runs.
Refusal AppendExclude(CommandLine& command_line, std::string_view text) {
  if (const std::optional<expand::PatternError> error = expand::ExcludeRules::FindError(text)) {
    return "a malformed pattern: " + expand::DescribePatternError(*error);
  }
  command_line.exclude.emplace_back(text);
  return std::nullopt;
}

// The refusal of a text that is no job count names the most jobs.
static_assert(kMostJobs == 1024);

Refusal StoreJobCount(CommandLine& command_line, std::string_view text) {
  const std::optional<unsigned> jobs = ParseJobCount(text);
  if (!jobs) return "not a number of jobs from 0 to 1024";
  command_line.jobs = jobs;
  return std::nullopt;
}

// A share from 0 to 100 with at most four decimals, in millionths.
std::optional<std::uint64_t> ParseScrubShare(std::string_view text) {
  const std::size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view part = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (whole.size() > 3 || part.size() > 4 || !IsDigits(whole) ||
      (dot != std::string_view::npos && !IsDigits(part))) {
    return std::nullopt;
  }
  std::uint64_t millionths = 0;
  for (char digit : whole) millionths = millionths * 10 + static_cast<std::uint64_t>(digit - '0');
  millionths *= 10'000;
  std::uint64_t scale = 1'000;
  for (char digit : part) {
    millionths += static_cast<std::uint64_t>(digit - '0') * scale;
    scale /= 10;
  }
  if (millionths > 1'000'000) return std::nullopt;
  return millionths;
}

Refusal StoreScrubShare(CommandLine& command_line, std::string_view text) {
  const std::optional<std::uint64_t> share = ParseScrubShare(text);
  if (!share) return "not a share from 0 to 100";
  command_line.scrub = share;
  return std::nullopt;
}

Refusal StoreExpect(CommandLine& command_line, std::string_view text) {
  command_line.expect = std::string(text);
  return std::nullopt;
}

Refusal StoreLengthBits(CommandLine& command_line, std::string_view text) {
  const std::optional<unsigned> bits = ParseLengthBits(text);
  if (!bits) return "not a multiple of 8 from 0 to 512 bits";
  command_line.length_bits = bits;
  return std::nullopt;
}

constexpr OptionDefinition NameAfterOperands(OptionDefinition option) {
  option.name_after_operands = true;
  return option;
}

constexpr OptionDefinition HelpOption(std::array<std::string_view, 2> names) {
  OptionDefinition option = NameAfterOperands(Boolean(names, nullptr, "", kEveryMode));
  option.help = true;
  return option;
}

// Every option, once, in the order of the names. The empty descriptions of
// -author and -install are the tool's exact text.
constexpr OptionDefinition kOptions[] = {
    Boolean({"accept-corrupt"}, &CommandLine::accept_corrupt,
            "when updating with a state, rewrite the lines of the files an audit found CORRUPT "
            "with the digests of their present content",
            kUpdating | Bits(Mode::kOther)),
    Value({"also"}, AppendText<&CommandLine::also>, "COMMAND=FILE",
          "also write to FILE, from the same readings of the files, the list COMMAND would "
          "write with the same options and operands; repeatable",
          Bits(Mode::kFileDigest) | Bits(Mode::kOther)),
    Value({"audit"}, StoreText<&CommandLine::audit>, "LIST",
          "compare the files the operands name with the checksum list LIST ('-' for standard "
          "input): a line OK, FAILED, MISSING, NEW or MOVED for each name",
          kAuditing | Bits(Mode::kOther))
        .Taking(ValueKind::kFile),
    NameAfterOperands(Boolean({"author"}, &CommandLine::author, "", kEveryMode)),
    Boolean({"base64"}, &CommandLine::base64,
            "write each digest in base64 instead of hexadecimal, in every line form",
            kLineForms),
    Boolean({"b", "binary"}, &CommandLine::binary,
            "write plain checksum lines with the binary mark: HEX *NAME", kLineForms),
    Boolean({"c", "check"}, &CommandLine::check, "read checksum lists and verify them",
            kDigests | kVerifying | Bits(Mode::kOther)),
    Value({"exclude"}, AppendExclude, "PATTERN",
          "with -r, pass over what PATTERN matches: an entry's name, or with a / the whole "
          "name; repeatable",
          kNames)
        .Taking(ValueKind::kPattern),
    Value({"expect"}, StoreExpect, "DIGEST",
          "tell whether the one file operand has the digest DIGEST (hexadecimal, base64 or "
          "sha256-BASE64): FILE: OK and status 0, or FILE: FAILED and status 1",
          kVerifyingOnly),
    Value({"files-from"}, AppendText<&CommandLine::files_from>, "FILE",
          "digest the files named in FILE too, one name per line (with -z, per NUL), as "
          "written; - is standard input; repeatable",
          kNames)
        .Taking(ValueKind::kFile),
    HelpOption({"h", "help"}),
    Boolean({"ignore-missing"}, &CommandLine::ignore_missing,
            "when verifying, pass over listed files that do not exist", kChecking),
    NameAfterOperands(
        Value({"install"}, StoreText<&CommandLine::install>, "string", "", kEveryMode)
            .Taking(ValueKind::kDirectory)),
    // Every mode takes it, so that one command line serves all of them; only
    // the file digest and verification have files to share out.
    Value({"j", "jobs"}, StoreJobCount, "N",
          "digest N files at once, 0 for one per processor; the output stays the same",
          kEveryMode)
        .Taking(ValueKind::kNumber),
    // Taken when verifying too, where each line's digest has its own length.
    Value({"l", "length"}, StoreLengthBits, "BITS",
          "with b2sum, digests of BITS bits, a multiple of 8 up to 512; 0 for the full length",
          kLineForms | kVerifying)
        .Taking(ValueKind::kNumber),
    Boolean({"merge"}, &CommandLine::merge,
            "merge checksum lists sorted by name into one, each name once; - is standard input",
            kMerging | Bits(Mode::kOther)),
    Boolean({"progress"}, &CommandLine::progress,
            "show the progress of the run on standard error when it is a terminal",
            kEveryModeButMerging),
    Boolean({"quiet"}, &CommandLine::quiet, "when verifying, print no line for a file that is OK",
            kChecking),
    Boolean({"r", "recursive"}, &CommandLine::recursive,
            "digest every file below each directory named, at any depth", kNames),
    Value({"scrub"}, StoreScrubShare, "PERCENT",
          "when auditing, read only PERCENT of the listed bytes, the files whose last good "
          "reading is oldest, and keep the state that records each reading",
          kAuditing | Bits(Mode::kOther))
        .Taking(ValueKind::kNumber),
    Boolean({"state"}, &CommandLine::state,
            "when auditing or updating, keep the state file LIST.multisum-state beside the list: "
            "each file's size, times and identity at its last good reading, which tell CHANGED "
            "from CORRUPT and spare reading unchanged files",
            kAuditing | kUpdating | Bits(Mode::kOther)),
    Boolean({"status"}, &CommandLine::status,
            "when verifying, print nothing: the exit status tells", kChecking | kUpdating),
    Boolean({"strict"}, &CommandLine::strict, "when verifying, fail on improperly formatted lines",
            kChecking),
    Boolean({"trust"}, &CommandLine::trust,
            "when auditing with a state, do not read a file whose status is what the state "
            "recorded: its line says UNCHANGED",
            kAuditing | Bits(Mode::kOther)),
    Boolean({"t", "text"}, &CommandLine::text,
            "write plain checksum lines without a mark: HEX  NAME", kLineForms),
    Boolean({"tag"}, &CommandLine::tag, "write checksum lines as TAG (NAME) = HEX", kLineForms),
    Value({"update"}, StoreText<&CommandLine::update>, "LIST",
          "write the checksum list LIST anew for the files the operands name: listed lines "
          "kept as they are without reading their files, lines added for new files, lines of "
          "files gone dropped",
          kUpdating | Bits(Mode::kOther))
        .Taking(ValueKind::kFile),
    Boolean({"version"}, &CommandLine::version, "print the version and exit", kEveryMode),
    Boolean({"w", "warn"}, &CommandLine::warn,
            "when verifying, warn about each improperly formatted line", kChecking),
    Boolean({"z", "zero"}, &CommandLine::zero,
            "end each output line with NUL and never escape names; when verifying or merging, "
            "read lists of NUL-ended lines; with -files-from, NUL-ended names",
            kEveryMode),
};

constexpr std::size_t kOptionCount = std::size(kOptions);

// The row that NAME names, or kOptionCount.
std::size_t FindOption(std::string_view name) {
  for (std::size_t row = 0; row < kOptionCount; ++row) {
    for (std::string_view candidate : kOptions[row].names) {
      if (!candidate.empty() && candidate == name) return row;
    }
  }
  return kOptionCount;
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

// Walks the arguments; each option consumes itself and, for a value option
// without "=", the next argument too.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {
    result_.given_as.resize(kOptionCount);
  }

  CommandLine Parse() {
    while (next_ < arguments_.size()) {
      const std::string& argument = arguments_[next_];
      if (argument.size() < 2 || argument[0] != '-') break;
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
    const std::size_t row = FindOption(name);
    if (row == kOptionCount) return Bad("flag provided but not defined: -" + std::string(name));
    const OptionDefinition& option = kOptions[row];
    if (option.help) return Help();
    std::optional<CommandLine> stop = option.flag == nullptr
                                          ? SetValue(name, option, value)
                                          : SetBoolean(name, result_.*(option.flag), value);
    const bool in_effect = option.flag == nullptr || result_.*(option.flag);
    result_.given_as[row] = in_effect ? std::string(name) : std::string();
    return stop;
  }

  // A boolean option takes a value only when it is attached with "=".
  static std::optional<CommandLine> SetBoolean(std::string_view name, bool& flag,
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

  // A value option takes the text after "=", or else the next argument
  // whatever it looks like; a text not of the option's form is refused.
  std::optional<CommandLine> SetValue(std::string_view name, const OptionDefinition& option,
                                      std::optional<std::string_view> value) {
    if (!value) {
      if (next_ == arguments_.size()) return Bad("flag needs an argument: -" + std::string(name));
      value = arguments_[next_++];
    }
    if (const Refusal refusal = option.store(result_, *value)) {
      return Bad("invalid value " + QuoteText(*value) + " for -" + std::string(name) + ": " +
                 *refusal);
    }
    return std::nullopt;
  }

  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  CommandLine result_;
};

std::string_view DoingIn(Mode mode) {
  switch (mode) {
    case Mode::kFileDigest: return "digesting files";
    case Mode::kStandardInputDigest: return "digesting standard input";
    case Mode::kVerification: return "verifying checksums";
    case Mode::kMerge: return "merging checksum lists";
    case Mode::kAudit: return "auditing a checksum list";
    case Mode::kUpdate: return "updating a checksum list";
    case Mode::kOther: break;
  }
  return "";
}

// One entry of the usage text: the name, with the word of a value option,
// and the description; a second name of an option refers to the first.
struct UsageEntry {
  std::string_view name;
  const OptionDefinition* option;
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

std::optional<std::string> RefuseOptionsOutside(const CommandLine& command_line, Mode mode) {
  for (std::size_t row = 0; row < command_line.given_as.size() && row < kOptionCount; ++row) {
    const std::string& name = command_line.given_as[row];
    const unsigned modes = kOptions[row].modes;
    if (name.empty() || (modes & Bits(mode)) != 0) continue;
    if ((modes & kDigests) == 0 && (modes & kVerifying) != 0) {
      return WithMessagePrefix("-" + name + " is meaningful only when verifying checksums");
    }
    return WithMessagePrefix("-" + name + " is meaningless when " + std::string(DoingIn(mode)));
  }
  if (!command_line.exclude.empty() && !command_line.recursive) {
    return WithMessagePrefix("-exclude is meaningful only with -recursive");
  }
  return std::nullopt;
}

std::optional<std::string> RefuseUpdateWithoutNames(const CommandLine& command_line, Mode mode,
                                                    const std::vector<std::string>& operands) {
  if (mode != Mode::kUpdate || !operands.empty() || !command_line.files_from.empty()) {
    return std::nullopt;
  }
  return WithMessagePrefix("-update without an operand or -files-from would empty the list");
}

std::optional<std::string_view> MisplacedOptionName(std::string_view operand) {
  if (!operand.starts_with('-')) return std::nullopt;
  operand.remove_prefix(operand.starts_with("--") ? 2 : 1);
  const std::string_view name = operand.substr(0, operand.find('='));
  const std::size_t row = FindOption(name);
  if (row == kOptionCount || kOptions[row].name_after_operands) return std::nullopt;
  return name;
}

std::vector<std::string_view> OptionNames() {
  std::vector<std::string_view> names;
  for (const OptionDefinition& option : kOptions) {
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
  for (const OptionDefinition& option : kOptions) {
    const ValueKind kind = option.store == nullptr ? ValueKind::kNone : option.value_kind;
    for (std::string_view name : option.names) {
      if (!name.empty()) values.push_back({name, kind});
    }
  }
  return values;
}

std::vector<std::string> UsageLines(const std::string& argument_zero) {
  std::vector<UsageEntry> entries;
  for (const OptionDefinition& option : kOptions) {
    if (option.help) continue;
    for (std::string_view name : option.names) {
      if (!name.empty()) entries.push_back({name, &option});
    }
  }
  std::sort(entries.begin(), entries.end(),
            [](const UsageEntry& a, const UsageEntry& b) { return a.name < b.name; });
  std::vector<std::string> lines = {"Usage of " + argument_zero + ":\n"};
  for (const UsageEntry& entry : entries) {
    std::string heading = "  -" + std::string(entry.name);
    if (!entry.option->value_word.empty()) heading.append(" ").append(entry.option->value_word);
    lines.push_back(heading + "\n");
    lines.push_back("    \t" + DescriptionOf(entry) + "\n");
  }
  return lines;
}

}  // namespace multisum::cli
