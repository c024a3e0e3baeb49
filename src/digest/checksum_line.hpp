// The two forms of a checksum line, and the escaping that lets a tagged line
// carry any file name and still read back.
#pragma once

#include <string>
#include <string_view>

#include "digest/digest_table.hpp"

namespace multisum::digest {

// Whether NAME holds a byte that would break a line apart or be taken for
// an escape: a backslash, a line feed or a carriage return.
bool NeedsEscape(std::string_view name);

// NAME with each backslash, line feed and carriage return written as "\\",
// "\n" and "\r".
std::string EscapeName(std::string_view name);

// NAME as a line that must read back carries it: escaped after a leading
// backslash when it needs it, unchanged otherwise.
std::string NameForLine(std::string_view name);

// "HEX  NAME\n", the name unchanged: the plain form never escapes.
std::string PlainChecksumLine(std::string_view digest_text, std::string_view name);

// "TAG (NAME) = HEX\n"; a name that needs it is escaped and the line starts
// with a backslash that says so.
std::string TaggedChecksumLine(const DigestRow& row, std::string_view digest_text,
                               std::string_view name);

}  // namespace multisum::digest
