// Writing checksum lines: the plain and the tagged form, the binary mark,
// the escaping that lets a line carry any file name, and NUL-ended records.
// Reading them back is in list_line.hpp; the two are kept side by side so
// that whatever is written here reads back as the same name and digest.
#pragma once

#include <string>
#include <string_view>

#include "digest/digest_table.hpp"

namespace multisum::lines {

// How a checksum line is written.
struct LineStyle {
  bool tagged = false;  // "TAG (NAME) = HEX" instead of "HEX  NAME"
  bool binary = false;  // the plain form with the binary mark: "HEX *NAME"
  bool zero = false;    // ended by NUL instead of "\n", the name never escaped
  bool base64 = false;  // the digest in base64 instead of hexadecimal
  bool cr_lf = false;   // ended by CR LF, as the lines of a list whose first line is
};

// Whether lines of STYLE read back as checksum lines: all but the plain
// ones in base64, which give no sign that their digest is not hexadecimal.
inline bool ReadsBack(LineStyle style) { return style.tagged || !style.base64; }

// The text of DIGEST_BYTES in a line of STYLE: lowercase hexadecimal, or
// base64.
std::string DigestText(std::string_view digest_bytes, LineStyle style);

// Whether NAME holds a byte that would break a line apart or be taken for
// an escape: a backslash, a line feed or a carriage return.
bool NeedsEscape(std::string_view name);

// Whether NAME holds a line feed or a carriage return, which no plain line
// can carry as it is.
bool HoldsLineEnd(std::string_view name);

// NAME as a line that must read back carries it: escaped after a leading
// backslash when it needs it, unchanged otherwise.
std::string NameForLine(std::string_view name);

// The checksum line of NAME under ROW with its record end (record_end.hpp).
// The tagged form escapes a name that needs it, the plain forms only a name
// that holds a line end; an escaped line starts with a backslash that says
// so. A record ended by NUL, which no name can hold, is never escaped.
std::string ChecksumLine(const digest::DigestRow& row, std::string_view digest_text,
                         std::string_view name, LineStyle style);

// The line of a digest without a name: the digest text and the line end.
std::string DigestLine(std::string_view digest_text, LineStyle style);

}  // namespace multisum::lines
