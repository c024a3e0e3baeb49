// The command name that the path the program was started through selects.
#pragma once

#include <string>
#include <string_view>

namespace multisum::cli {

// Base name of PATH less its extension: "/usr/bin/tool.exe" gives
// "tool", ".tool" gives "", an empty path gives ".", "///" gives "/".
std::string CommandNameOfPath(std::string_view path);

// The command name of the path the program was started through, so that a
// hard or a symbolic link named after a command selects it; the running
// executable's own path stands in where the system keeps no such record or
// records only a descriptor. Empty when neither can be had. Argument zero
// is never consulted.
std::string CommandNameOfExecutable();

}  // namespace multisum::cli
