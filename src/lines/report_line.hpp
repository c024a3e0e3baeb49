// The lines and messages that verification and the audit write about a
// list and the files it names, and the options both take: one wording for
// both, as a script reads them alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace multisum::lines {

// How a list is read and what is said of it.
struct CheckOptions {
  bool quiet = false;           // no OK lines
  bool status = false;          // nothing on standard output, no warnings
  bool strict = false;          // an improperly formatted line fails the list
  bool ignore_missing = false;  // a listed file that does not exist is passed over
  bool warn = false;            // a warning for each improperly formatted line
  bool zero = false;            // the list's records end with NUL instead of "\n"
};

// The outcomes of a listed file, as "NAME: OUTCOME" says them.
inline constexpr std::string_view kMatched = "OK";
inline constexpr std::string_view kMismatched = "FAILED";
inline constexpr std::string_view kUnreadable = "FAILED open or read";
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

// "COUNT ONE" or "COUNT MANY" with the message prefix and a line end: a
// count that is no warning.
std::string CountNotice(std::size_t count, CountWording wording);
inline constexpr CountWording kTrustedCount{"listed file was UNCHANGED and not read",
                                            "listed files were UNCHANGED and not read"};
inline constexpr CountWording kWaitingCount{"listed file waits for a later scrub",
                                            "listed files wait for a later scrub"};

// "NAME: OUTCOME" with its line end; with OLD, "NAME: OUTCOME OLD". Names
// that hold a backslash or a line end are escaped, after one leading
// backslash for the whole line, so that every report stays one line.
std::string ReportLine(std::string_view name, std::string_view outcome,
                       std::string_view old = {});

// The message "WARNING: COUNT ONE" or "WARNING: COUNT MANY" with its line
// end: the form scripts look for, which names no list.
std::string CountWarning(std::size_t count, CountWording wording);

// The message "FILE: REASON" with its line end, REASON the system's words for
// ERROR: why the listed FILE (escaped as in a report) could not be read.
std::string UnreadableNotice(std::string_view file, int error);

// The message "LIST: LINE_NUMBER: improperly formatted checksum line" with
// its line end: where -warn points.
std::string ImproperLineNotice(std::string_view list, std::size_t line_number);

}  // namespace multisum::lines
