// -also COMMAND=FILE, repeatable: the lists a file digest writes besides
// its output, from the same readings of the files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/options.hpp"
#include "digest/digest_table.hpp"

namespace multisum::cli {

// COMMAND and FILE of one -also value; none when it has no "=", or either
// side is empty.
struct AlsoRequest {
  std::string_view command;
  std::string_view file;
};
std::optional<AlsoRequest> SplitAlso(std::string_view text);

// The message that refuses the command line's -also values: one not of the
// form COMMAND=FILE, a COMMAND that is no command, a FILE given twice (by
// name, or two names of one file or of one place where none is yet), or a
// FILE that is the file standard output writes to (a pipe or a terminal
// too). None when every one is fine.
std::optional<std::string> RefuseAlso(const CommandLine& command_line);

// Whether one of the -also commands takes -l.
bool AlsoTakesLength(const CommandLine& command_line);

}  // namespace multisum::cli
