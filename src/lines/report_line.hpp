// The lines and messages the audit and the update write about names.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace multisum::audit {

// "NAME: OUTCOME" with its line end; with OLD, "NAME: OUTCOME OLD". Names
// that hold a backslash or a line end are escaped, after one leading
// backslash for the whole line, so that every report stays one line.
std::string ReportLine(std::string_view name, std::string_view outcome,
                       std::string_view old = {});

// "multisum: SUBJECT: COUNT ONE" or "... COUNT MANY" with its line end.
std::string CountMessage(std::string_view subject, std::size_t count, std::string_view one,
                         std::string_view many);

}  // namespace multisum::audit
