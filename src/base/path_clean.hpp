// Cleaning of a path text: runs of "/", "." elements, ".." elements and a
// trailing "/". The plain form is purely textual; the other never lets a
// ".." remove a symbolic link, so the cleaned name still opens what the
// uncleaned one opened.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace multisum {

// Runs of "/" become one, "." elements go, ".." removes the element before
// it (alone directly under a leading "/", kept at the start of a relative
// path or after another ".."), a trailing "/" goes unless the path is "/",
// and an empty result becomes ".". Symbolic links are never consulted, so
// "link/../x" becomes "x" wherever "link" points.
std::string CleanPath(std::string_view path);

// Whether CleanPath would leave PATH as it is: no empty element but a
// leading one, no "." or ".." element, no "/" at the end. The walk and the
// patterns yield such names, and the program writes its lists with them.
bool IsCleanPath(std::string_view path);

// Asked with the cleaned path up to an element that a ".." would remove:
// whether that element is a plain directory entry that ".." may undo, which
// it is not when it is a symbolic link, or when that cannot be told.
using MayStepBack = std::function<bool(const std::string& path_to_element)>;

// CleanPath, except that a ".." removes the element before it only where
// MAY_STEP_BACK allows; elsewhere both stay ("link/..").
std::string CleanPath(std::string_view path, const MayStepBack& may_step_back);

// CleanPath that looks each element a ".." would remove up without following
// it, and keeps it with its ".." when it is a symbolic link or cannot be
// looked up: "link/../x" stays, since it opens the "x" beside the link's
// target, not the one beside the link. Paths without ".." make no lookup.
std::string CleanPathAcrossLinks(std::string_view path);

// What goes before an entry name of DIRECTORY so that the whole is the
// cleaned name of the entry: DIRECTORY cleaned by CleanPathAcrossLinks, and
// "/"; nothing for ".", and "/" alone for the root. An entry name holds no
// "/" and is never "." or "..", so nothing in it needs cleaning.
std::string EntryPrefixAcrossLinks(std::string_view directory);

}  // namespace multisum
