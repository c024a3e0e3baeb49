// The checksum modes, chosen by the command line and each handed the few
// values it needs from it.
#pragma once

#include <string>
#include <vector>

#include "cli/command_line.hpp"
#include "cli/mode_set.hpp"
#include "digest/digest_table.hpp"
#include "run/outcome.hpp"

namespace multisum::cli {

// Runs MODE under the command ROW, null when none was selected. Without a
// command, a digest mode ends quietly; verification and merging go on with
// the algorithms that tags name. Results go to standard output, notices to
// standard error; under -progress, when standard error is a terminal, the
// progress line wraps them and watches the work, and is cleared for good
// when the mode returns.
run::Outcome RunChecksumMode(const CommandLine& command_line, Mode mode,
                             const digest::DigestRow* row, std::vector<std::string> operands);

}  // namespace multisum::cli
