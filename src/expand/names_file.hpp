// Names read from a file rather than from the command line: one name per
// record, taken exactly as it stands, so that a list of any length and names
// of any bytes pass without a shell or a pattern in between.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "expand/standard_input.hpp"

namespace multisum::expand {

// Calls TAKE with every record of the names file PATH ("-": standard input),
// without its end: "\n", or NUL with ZERO. Nothing else is cut or trimmed: a
// carriage return before the line feed stays part of the name. An empty
// record is no name; the last record counts without its end too. Returns 0,
// or the error number of the open or read that failed; the records before a
// failed read have been taken.
int ReadNamesFile(const std::string& path, bool zero,
                  const std::function<void(std::string_view)>& take);

}  // namespace multisum::expand
