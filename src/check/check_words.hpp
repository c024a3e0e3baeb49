// What verification, the audit and the update say of a list and the files
// it names: one wording for all three, as a script reads them alike. The
// line that carries an outcome is lines/report_line.hpp's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace multisum::check {

// The outcomes of a listed file, as "NAME: OUTCOME" says them.
inline constexpr std::string_view kMatched = "OK";
inline constexpr std::string_view kMismatched = "FAILED";
inline constexpr std::string_view kUnreadable = "FAILED open or read";
// What an audit says of the names besides: a listed file gone, an unlisted
// one there, and one that is a listed one moved ("NAME: MOVED from OLD").
inline constexpr std::string_view kMissing = "MISSING";
inline constexpr std::string_view kNew = "NEW";
inline constexpr std::string_view kMovedFrom = "MOVED from";
// What an update says of the lines it writes.
inline constexpr std::string_view kAdded = "ADDED";
inline constexpr std::string_view kRemoved = "REMOVED";
// What an audit with a state says besides: the content differs and the file
// was written (an edit), or nobody wrote it (rot); the file changed while it
// was read, twice; the file was not read, as its status is what it was.
inline constexpr std::string_view kChanged = "CHANGED";
inline constexpr std::string_view kCorrupt = "CORRUPT";
inline constexpr std::string_view kChanging = "CHANGING";
inline constexpr std::string_view kUnchanged = "UNCHANGED";

// A count at the end of a list, in the singular and in the plural.
struct CountWording {
  std::string_view one;
  std::string_view many;
};
inline constexpr CountWording kImproperCount{"line is improperly formatted",
                                             "lines are improperly formatted"};
inline constexpr CountWording kUnreadableCount{"listed file could not be read",
                                               "listed files could not be read"};
inline constexpr CountWording kMismatchedCount{"computed checksum did NOT match",
                                               "computed checksums did NOT match"};
inline constexpr CountWording kMissingCount{"listed file is missing", "listed files are missing"};
inline constexpr CountWording kNewCount{"file is new", "files are new"};
inline constexpr CountWording kMovedCount{"file was moved", "files were moved"};
inline constexpr CountWording kCorruptCount{"listed file is CORRUPT", "listed files are CORRUPT"};
inline constexpr CountWording kChangedCount{"listed file was CHANGED", "listed files were CHANGED"};
inline constexpr CountWording kChangingCount{"listed file changed while it was read",
                                             "listed files changed while they were read"};
// Counts that are no warning.
inline constexpr CountWording kTrustedCount{"listed file was UNCHANGED and not read",
                                            "listed files were UNCHANGED and not read"};
inline constexpr CountWording kWaitingCount{"listed file waits for a later scrub",
                                            "listed files wait for a later scrub"};

// The message "WARNING: COUNT ONE" or "WARNING: COUNT MANY" with its line
// end: the form scripts look for, which names no list.
std::string CountWarning(std::size_t count, CountWording wording);

// "COUNT ONE" or "COUNT MANY" with the message prefix and a line end: a
// count that is no warning.
std::string CountNotice(std::size_t count, CountWording wording);

// The message "FILE: REASON" with its line end, REASON the system's words for
// ERROR: why the listed FILE (escaped as in a report) could not be read.
std::string UnreadableNotice(std::string_view file, int error);

// The message "LIST: LINE_NUMBER: improperly formatted checksum line" with
// its line end: where -warn points.
std::string ImproperLineNotice(std::string_view list, std::size_t line_number);

}  // namespace multisum::check
