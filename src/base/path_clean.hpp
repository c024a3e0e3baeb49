// Lexical cleaning of a path text. Purely textual: symbolic links are never
// consulted, so "link/../x" becomes "x" wherever "link" points.
#pragma once

#include <string>
#include <string_view>

namespace multisum {

// Runs of "/" become one, "." elements go, ".." removes the element before
// it (alone directly under a leading "/", kept at the start of a relative
// path or after another ".."), a trailing "/" goes unless the path is "/",
// and an empty result becomes ".".
std::string CleanPath(std::string_view path);

}  // namespace multisum
