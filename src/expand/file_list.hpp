// Expansion of operands into the file names to digest, in byte order: as a
// stream that walks directories as it goes, or as a list held whole.
#pragma once

#include <string>
#include <vector>

#include "expand/exclude.hpp"
#include "expand/name_list.hpp"
#include "expand/name_observer.hpp"
#include "expand/name_stream.hpp"

namespace multisum::expand {

struct ExpandOptions {
  // Each name yielded that is a directory, through a symbolic link too, is
  // replaced by the files below it (TreeWalk).
  bool recursive = false;
  // What the walk passes over, when given; the names yielded themselves are
  // never excluded: what a user names, they get.
  ExcludeRules* excludes = nullptr;
  // Told of the names as they are found, when given (NameStream).
  NameObserver* observer = nullptr;
};

// Files that hold more names, one per record (ReadNamesFile).
struct NamesFiles {
  std::vector<std::string> paths;
  bool zero = false;  // records ended by NUL instead of "\n"
  // Whether each name is looked up, so that only names of existing files
  // are yielded. A caller that opens every name anyway, and passes over one
  // that does not open, spares the lookup: a system call per name.
  bool look_up = true;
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

// The names file that could not be read, and why; none while ERROR is 0.
// Then the names of the run are to be left unused.
struct NamesFileError {
  std::string failed_file;
  int error = 0;
};

// The names of a run whose names come from names files as well, with the
// operands that yielded none and the directories below them that could
// not be read, which a mode that must not take a missing name for a file
// gone tells of; the file digest passes over them in silence.
struct FileList : NamesFileError {
  NameList names;
  std::vector<Expansion::Unmatched> unmatched;
  std::vector<UnreadableDirectory> unreadable;
};

// The names that OPERANDS expand to (as ExpandOperands), with every record
// of NAMES_FILES joining them as a plain name, used as written: never a
// pattern. The files are read in order; the first that cannot be read ends
// the expansion.
FileList GetFileList(const std::vector<std::string>& operands, const NamesFiles& names_files,
                     ExpandOptions options);

// The same names as a stream: the operands and names files are expanded at
// once, every directory to walk only as the stream reaches it.
struct FileStream : NamesFileError {
  NameStream names;
  std::vector<Expansion::Unmatched> unmatched;
};

FileStream StreamFileList(const std::vector<std::string>& operands, const NamesFiles& names_files,
                          ExpandOptions options);

}  // namespace multisum::expand
