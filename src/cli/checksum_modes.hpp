// The checksum modes, chosen by the command line and each handed the few
// values it needs from it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/mode_set.hpp"
#include "digest/digest_table.hpp"
#include "run/outcome.hpp"

namespace multisum::cli {

// The message that refuses an update whose options alone ask for plain
// lines in base64 (-base64 with -b or -t, without -tag), which neither a
// later update nor a verification reads; none otherwise. Where the list's
// form decides, the update itself refuses.
std::optional<std::string> RefuseUpdateForm(const CommandLine& command_line, Mode mode);

// Runs MODE under the command ROW, null when none was selected. Without a
// command, a digest mode ends quietly; verification and merging go on with
// the algorithms that tags name. Results go to standard output, notices to
// standard error; under -progress, when standard error is a terminal, the
// progress line wraps them and watches the work, and is cleared for good
// when the mode returns.
run::Outcome RunChecksumMode(const CommandLine& command_line, Mode mode,
                             const digest::DigestRow* row, std::vector<std::string> operands);

}  // namespace multisum::cli
