// The mode a command line chooses, and the refusal of one whose options do
// not fit it, both from the option table.
#pragma once

#include <optional>
#include <string>

#include "cli/command_line.hpp"
#include "cli/mode_set.hpp"

namespace multisum::cli {

struct ModeChoice {
  Mode mode = Mode::kFileDigest;
  // The message that makes the command line malformed, such as
  // "sha256sum: -quiet is meaningful only with -check, -expect or -audit";
  // none when the options fit the mode.
  std::optional<std::string> refusal;
};

// The version, the author notice and the installer, when an option asks for
// one, in that order: they take over from every other option. Else the mode
// the one option that selects a mode chooses, two of them being refused;
// else the file digest when there are names, OPERANDS_LEFT after the
// command's selection or an option that gives names, and the digest of
// standard input when there are none. An option in effect in a mode it does
// not serve, or without the option it needs, is refused.
ModeChoice ChooseMode(const CommandLine& command_line, bool operands_left);

}  // namespace multisum::cli
