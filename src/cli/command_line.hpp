// The values that the command line gives, as the option parser leaves them.
#pragma once

#include <cstdint>
#include <optional>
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
  // effect (a boolean that is true, a value option given, with a value
  // unless an empty one counts as none); empty for the others.
  std::vector<std::string> given_as;
};

}  // namespace multisum::cli
