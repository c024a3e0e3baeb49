// The command line: options, then operands.
#pragma once

#include <string>
#include <vector>

namespace multisum::cli {

enum class ParseOutcome {
  kRun,   // a mode runs with the values below
  kHelp,  // the usage text goes to standard error, status 0
  kBad,   // a message and the usage text go to standard error, status 2
};

struct CommandLine {
  ParseOutcome outcome = ParseOutcome::kRun;
  std::string message;            // for kBad: the filled-in message, no "\n"
  bool author = false;            // -author
  std::string install;            // -install; only a non-empty value counts
  bool check = false;             // -c, -check: verify checksum lists
  bool quiet = false;             // -quiet
  bool status = false;            // -status
  bool strict = false;            // -strict
  bool ignore_missing = false;    // -ignore-missing
  bool tag = false;               // -tag: tagged checksum lines
  bool recursive = false;         // -r, -recursive: the files below each directory
  bool version = false;           // -version
  std::vector<std::string> operands;
};

// Parses the arguments after argument zero. Pure: writes nothing.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The lines of the usage text, each ending in "\n": the heading, then two
// lines for each option in the order of the option names.
std::vector<std::string> UsageLines(const std::string& argument_zero);

}  // namespace multisum::cli
