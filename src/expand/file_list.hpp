// Expansion of operands into the sorted list of file names to digest.
#pragma once

#include <string>
#include <vector>

#include "expand/name_list.hpp"

namespace multisum::expand {

struct ExpandOptions {
  // Each name yielded that is a directory, through a symbolic link too, is
  // replaced by the files below it (AddFilesBelow).
  bool recursive = false;
};

// Expands every operand by the program's own pattern rules, merges the
// names, sorts them by unsigned bytes and drops repeats. Only reads the file
// system; never reports anything.
NameList GetFileList(const std::vector<std::string>& operands, ExpandOptions options = {});

}  // namespace multisum::expand
