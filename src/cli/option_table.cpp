#include "cli/option_table.hpp"

#include <cstdint>
#include <iterator>

#include "cli/digest_length.hpp"
#include "cli/digits.hpp"
#include "cli/job_count.hpp"
#include "expand/exclude.hpp"

namespace multisum::cli {
namespace {

// The modes that digests, checks and lists run in; the version, the author
// notice and the installer take over from every other option, so no option
// needs to name them.
constexpr ModeSet kEveryChecksumMode = {
    Mode::kFileDigest, Mode::kStandardInputDigest, Mode::kVerification, Mode::kExpectedDigest,
    Mode::kMerge,      Mode::kAudit,               Mode::kUpdate};
// The modes that write checksum lines: the digests, and the update's new lines.
constexpr ModeSet kLineForms = {Mode::kFileDigest, Mode::kStandardInputDigest, Mode::kUpdate};
// The modes that take names from operands and walk directories. The
// digest of standard input takes them too, so that one command line serves
// whether or not names are left for it.
constexpr ModeSet kNames = {Mode::kFileDigest, Mode::kStandardInputDigest, Mode::kAudit,
                            Mode::kUpdate};
// The modes that read a checksum list and tell each file's outcome.
constexpr ModeSet kChecking = {Mode::kVerification, Mode::kAudit};
// The outcome of a check, quieted; the one file's check tells one too.
constexpr ModeSet kQuieting = kChecking | ModeSet{Mode::kExpectedDigest};

constexpr OptionRow Boolean(std::array<std::string_view, 2> names, bool CommandLine::*flag,
                            std::string_view description, ModeSet serves = {}) {
  OptionRow row;
  row.names = names;
  row.flag = flag;
  row.description = description;
  row.serves = serves;
  return row;
}

constexpr OptionRow Value(std::array<std::string_view, 2> names, StoreValue store,
                          std::string_view value_word, std::string_view description,
                          ModeSet serves = {}) {
  OptionRow row;
  row.names = names;
  row.store = store;
  row.value_word = value_word;
  row.description = description;
  row.serves = serves;
  return row;
}

constexpr OptionRow HelpOption(std::array<std::string_view, 2> names) {
  OptionRow row = Boolean(names, nullptr, "").NameAfterOperands();
  row.help = true;
  return row;
}

// The text as it is, the last one given.
template <std::string CommandLine::*Member>
Refusal StoreText(CommandLine& command_line, std::string_view text) {
  command_line.*Member = std::string(text);
  return std::nullopt;
}

// The name of a list, the last one given: an empty one names none.
template <std::string CommandLine::*Member>
Refusal StoreListName(CommandLine& command_line, std::string_view text) {
  if (text.empty()) return "an empty name";
  return StoreText<Member>(command_line, text);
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

// Every option, once, in the order of the names. The empty descriptions of
// -author and -install are the tool's exact text.
constexpr OptionRow kOptions[] = {
    Boolean({"accept-corrupt"}, &CommandLine::accept_corrupt,
            "when updating with a state, rewrite the lines of the files an audit found CORRUPT "
            "with the digests of their present content",
            {Mode::kUpdate}),
    Value({"also"}, AppendText<&CommandLine::also>, "COMMAND=FILE",
          "also write to FILE, from the same readings of the files, the list COMMAND would "
          "write with the same options and operands; repeatable",
          {Mode::kFileDigest}),
    Value({"audit"}, StoreListName<&CommandLine::audit>, "LIST",
          "compare the files the operands name with the checksum list LIST ('-' for standard "
          "input): a line OK, FAILED, MISSING, NEW or MOVED for each name")
        .Selecting(Mode::kAudit)
        .Taking(ValueKind::kFile),
    Boolean({"author"}, &CommandLine::author, "").Selecting(Mode::kAuthor).NameAfterOperands(),
    Boolean({"base64"}, &CommandLine::base64,
            "write each digest in base64 instead of hexadecimal, in every line form",
            kLineForms),
    Boolean({"b", "binary"}, &CommandLine::binary,
            "write plain checksum lines with the binary mark: HEX *NAME", kLineForms),
    Boolean({"c", "check"}, &CommandLine::check, "read checksum lists and verify them")
        .Selecting(Mode::kVerification),
    Value({"exclude"}, AppendExclude, "PATTERN",
          "with -r, pass over what PATTERN matches: an entry's name, or with a / the whole "
          "name; repeatable",
          kNames)
        .Taking(ValueKind::kPattern)
        .Needing("recursive"),
    Value({"expect"}, StoreExpect, "DIGEST",
          "tell whether the one file operand has the digest DIGEST (hexadecimal, base64 or "
          "sha256-BASE64): FILE: OK and status 0, or FILE: FAILED and status 1")
        .Selecting(Mode::kExpectedDigest),
    Value({"files-from"}, AppendText<&CommandLine::files_from>, "FILE",
          "digest the files named in FILE too, one name per line (with -z, per NUL), as "
          "written; - is standard input; repeatable",
          kNames.Without(Mode::kStandardInputDigest))
        .Taking(ValueKind::kFile)
        .GivingNames(),
    HelpOption({"h", "help"}),
    Boolean({"ignore-missing"}, &CommandLine::ignore_missing,
            "when verifying, pass over listed files that do not exist", kChecking),
    // Only a non-empty value asks for links.
    Value({"install"}, StoreText<&CommandLine::install>, "string", "")
        .Taking(ValueKind::kDirectory)
        .Selecting(Mode::kInstall)
        .EmptyIsAbsent()
        .NameAfterOperands(),
    // Every mode takes it, so that one command line serves all of them; only
    // the modes that digest files have files to share out.
    Value({"j", "jobs"}, StoreJobCount, "N",
          "digest N files at once, 0 for one per processor; the output stays the same",
          kEveryChecksumMode)
        .Taking(ValueKind::kNumber),
    // Taken when verifying too, where each line's digest has its own length.
    Value({"l", "length"}, StoreLengthBits, "BITS",
          "with b2sum, digests of BITS bits, a multiple of 8 up to 512; 0 for the full length",
          kLineForms | ModeSet{Mode::kVerification, Mode::kExpectedDigest})
        .Taking(ValueKind::kNumber),
    Boolean({"merge"}, &CommandLine::merge,
            "merge checksum lists sorted by name into one, each name once; - is standard input")
        .Selecting(Mode::kMerge),
    // Merging reads no file that a list names.
    Boolean({"progress"}, &CommandLine::progress,
            "show the progress of the run on standard error when it is a terminal",
            kEveryChecksumMode.Without(Mode::kMerge)),
    Boolean({"quiet"}, &CommandLine::quiet, "when verifying, print no line for a file that is OK",
            kQuieting),
    Boolean({"r", "recursive"}, &CommandLine::recursive,
            "digest every file below each directory named, at any depth", kNames),
    Value({"scrub"}, StoreScrubShare, "PERCENT",
          "when auditing, read only PERCENT of the listed bytes, the files whose last good "
          "reading is oldest, and keep the state that records each reading",
          {Mode::kAudit})
        .Taking(ValueKind::kNumber),
    Boolean({"state"}, &CommandLine::state,
            "when auditing or updating, keep the state file LIST.multisum-state beside the list: "
            "each file's size, times and identity at its last good reading, which tell CHANGED "
            "from CORRUPT and spare reading unchanged files",
            {Mode::kAudit, Mode::kUpdate}),
    // An update's outcome may be quieted as well.
    Boolean({"status"}, &CommandLine::status,
            "when verifying, print nothing: the exit status tells",
            kQuieting | ModeSet{Mode::kUpdate}),
    Boolean({"strict"}, &CommandLine::strict, "when verifying, fail on improperly formatted lines",
            kChecking),
    Boolean({"trust"}, &CommandLine::trust,
            "when auditing with a state, do not read a file whose status is what the state "
            "recorded: its line says UNCHANGED",
            {Mode::kAudit}),
    Boolean({"t", "text"}, &CommandLine::text,
            "write plain checksum lines without a mark: HEX  NAME", kLineForms),
    Boolean({"tag"}, &CommandLine::tag, "write checksum lines as TAG (NAME) = HEX", kLineForms),
    Value({"update"}, StoreListName<&CommandLine::update>, "LIST",
          "write the checksum list LIST anew for the files the operands name: listed lines "
          "kept as they are without reading their files, lines added for new files, lines of "
          "files gone dropped")
        .Selecting(Mode::kUpdate)
        .Taking(ValueKind::kFile)
        .NeedingNames("would empty the list"),
    Boolean({"version"}, &CommandLine::version, "print the version and exit")
        .Selecting(Mode::kVersion),
    Boolean({"w", "warn"}, &CommandLine::warn,
            "when verifying, warn about each improperly formatted line", kChecking),
    Boolean({"z", "zero"}, &CommandLine::zero,
            "end each output line with NUL and never escape names; when verifying or merging, "
            "read lists of NUL-ended lines; with -files-from, NUL-ended names",
            kEveryChecksumMode),
};

}  // namespace

std::span<const OptionRow> OptionTable() { return kOptions; }

std::optional<std::size_t> FindOption(std::string_view name) {
  for (std::size_t row = 0; row < std::size(kOptions); ++row) {
    for (std::string_view candidate : kOptions[row].names) {
      if (!candidate.empty() && candidate == name) return row;
    }
  }
  return std::nullopt;
}

}  // namespace multisum::cli
