// Every file below a directory, at any depth: the walk that expands a
// directory into its files when the run asks for recursion.
#pragma once

#include <string>

#include "expand/exclude.hpp"
#include "expand/name_list.hpp"

namespace multisum::expand {

// Adds to NAMES every regular file below the directory named DIRECTORY (a
// symbolic link in its last element is followed), and every symbolic link
// there that leads to a regular file. Each name is DIRECTORY cleaned as a
// name found through a pattern, "/", and the path below it ("." gives "a/b",
// "dir/" gives "dir/a"). FIFOs, sockets, devices and dangling links are
// passed over; symbolic links to directories are not entered, nor is a
// directory that is already on the path being walked (a bind mount of one of
// its parents); a directory that cannot be opened or listed gives nothing.
// Hidden entries count like any other. The walk is iterative and keeps two
// directories open at most, whatever the depth; names longer than the
// system takes for a path are found and reached all the same. An entry that
// EXCLUDES (when given) passes over gets no name and is not entered;
// DIRECTORY itself is walked whatever they say.
void AddFilesBelow(const std::string& directory, NameList& names,
                   ExcludeRules* excludes = nullptr);

}  // namespace multisum::expand
