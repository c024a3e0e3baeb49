// The command line: options, then operands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/mode.hpp"

namespace multisum::cli {

enum class ParseOutcome {
  kRun,   // a mode runs with the values below
  kHelp,  // the usage text goes to standard error, status 0
  kBad,   // a message and the usage text go to standard error, status 2
};

// The modes, as bits: each option applies to some of them.
using run::Mode;

struct CommandLine {
  ParseOutcome outcome = ParseOutcome::kRun;
  std::string message;            // for kBad: the filled-in message, no "\n"
  bool author = false;            // -author
  std::string install;            // -install; only a non-empty value counts
  std::optional<unsigned> jobs;   // -j, -jobs: files at once, 0 for one per processor
  std::optional<unsigned> length_bits;  // -l, -length: the digest's length, 0 for the full one
  std::string audit;              // -audit: the list to compare the files with
  std::string update;             // -update: the list to write anew
  bool check = false;             // -c, -check: verify checksum lists
  std::optional<std::string> expect;  // -expect: the digest the one file must have
  bool quiet = false;             // -quiet
  bool status = false;            // -status
  bool strict = false;            // -strict
  bool ignore_missing = false;    // -ignore-missing
  bool progress = false;          // -progress: a progress line on a terminal
  bool warn = false;              // -w, -warn: a warning for each improper line
  bool tag = false;               // -tag: tagged checksum lines
  bool base64 = false;            // -base64: digests in base64
  bool binary = false;            // -b, -binary: the binary mark in plain lines
  bool text = false;              // -t, -text: plain lines without the mark
  bool zero = false;              // -z, -zero: records ended by NUL
  bool recursive = false;         // -r, -recursive: the files below each directory
  std::vector<std::string> exclude;     // -exclude, repeatable: what the walk passes over
  std::vector<std::string> files_from;  // -files-from, repeatable: files of names
  std::vector<std::string> also;  // -also COMMAND=FILE, repeatable: more lists per reading
  bool merge = false;             // -merge: merge sorted checksum lists
  bool state = false;             // -state: keep a state beside the list
  bool trust = false;             // -trust: leave unread what the state proves unchanged
  std::optional<std::uint64_t> scrub;  // -scrub: millionths of the listed bytes to read
  bool accept_corrupt = false;    // -accept-corrupt: rewrite the lines of corrupt files
  bool version = false;           // -version
  std::vector<std::string> operands;
  bool operands_after_double_hyphen = false;  // "--" ended the options
  // By the rows of the option table: the name that set each option in
  // effect (a boolean that is true, a value option given); empty for the
  // others.
  std::vector<std::string> given_as;
};

// Parses the arguments after argument zero. Pure: writes nothing.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The message that refuses an option in effect that means nothing in MODE,
// such as "sha256sum: -quiet is meaningful only when verifying checksums";
// none when every option applies. -exclude without -recursive is refused
// too, since there is no walk for it to steer.
std::optional<std::string> RefuseOptionsOutside(const CommandLine& command_line, Mode mode);

// The message that refuses an update given no names at all, neither an
// operand (OPERANDS, those left once the command is chosen) nor
// -files-from: it would empty its list. None otherwise.
std::optional<std::string> RefuseUpdateWithoutNames(const CommandLine& command_line, Mode mode,
                                                    const std::vector<std::string>& operands);

// The option name that OPERAND, standing after the first operand, is
// spelled like, when a caller may have meant it as that option: a name of
// the table with one or two hyphens, with or without "=VALUE". None for
// -author and -install: after an operand they have always been names.
std::optional<std::string_view> MisplacedOptionName(std::string_view operand);

// Every name of the option table, without its hyphen, -h and -help
// included: the names the documents must describe.
std::vector<std::string_view> OptionNames();

// What the word after an option is, as the shell's completion offers it:
// file or directory names, a command name, or words it cannot guess.
enum class ValueKind { kNone, kText, kNumber, kPattern, kList, kFile, kDirectory, kCommand };

// The word for KIND in the table that the build makes the completion from:
// "none", "text", "number", "pattern", "list", "file", "directory" or
// "command".
std::string_view ValueKindName(ValueKind kind);

struct OptionValue {
  std::string_view name;  // without its hyphen
  ValueKind kind;         // kNone for an option that takes no value
};

// Every name of the option table, in the order of OptionNames(), with the
// kind of its option's value.
std::vector<OptionValue> OptionValues();

// The lines of the usage text, each ending in "\n": the heading, then two
// lines for each option name in the order of the names; -h and -help, which
// ask for it, have none.
std::vector<std::string> UsageLines(const std::string& argument_zero);

}  // namespace multisum::cli
