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

// The names that operands expand to, and the operands that gave none.
struct Expansion {
  struct Unmatched {
    std::string operand;
    // For a plain name, the error number of looking it up; 0 for a pattern,
    // which has no one reason for matching nothing.
    int error = 0;
  };
  NameList names;  // sorted by unsigned bytes, no repeats
  std::vector<Unmatched> unmatched;
};

// Expands every operand by the program's own pattern rules, once each, and
// tells which operands yielded nothing. Only reads the file system; never
// reports anything.
Expansion ExpandOperands(const std::vector<std::string>& operands, ExpandOptions options = {});

// Expands every operand by the program's own pattern rules, merges the
// names, sorts them by unsigned bytes and drops repeats. Only reads the file
// system; never reports anything.
NameList GetFileList(const std::vector<std::string>& operands, ExpandOptions options = {});

}  // namespace multisum::expand
