// The command name that the running executable's own path selects.
#pragma once

#include <string>
#include <string_view>

namespace multisum::cli {

// Base name of PATH less its extension: "/usr/bin/tool.exe" gives
// "tool", ".tool" gives "", an empty path gives ".", "///" gives "/".
std::string CommandNameOfPath(std::string_view path);

// The command name of the running executable; empty when its path cannot be
// had. Argument zero is never consulted.
std::string CommandNameOfExecutable();

}  // namespace multisum::cli
