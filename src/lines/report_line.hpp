// The line that verification, the audit, the update and -expect write about
// a file: "NAME: OUTCOME". Its words are check/check_words.hpp's.
#pragma once

#include <string>
#include <string_view>

namespace multisum::lines {

// "NAME: OUTCOME" with its line end; with OLD, "NAME: OUTCOME OLD". Names
// that hold a backslash or a line end are escaped, after one leading
// backslash for the whole line, so that every report stays one line.
std::string ReportLine(std::string_view name, std::string_view outcome,
                       std::string_view old = {});

}  // namespace multisum::lines
