// How the records of a checksum list end: the one place that says so, for
// the lines written and for the lists read.
#pragma once

#include <string_view>

namespace multisum::lines {

// The bytes that end each record of a list: a NUL under -z (ZERO), else a
// line feed, or a carriage return and a line feed in a list whose first
// line ends so (CR_LF, which LineReader finds at that line). A NUL-ended
// record is never CR LF.
constexpr std::string_view RecordEnd(bool zero, bool cr_lf = false) {
  using std::string_view_literals::operator""sv;
  if (zero) return "\0"sv;
  return cr_lf ? "\r\n"sv : "\n"sv;
}

// The byte that ends every record, the one a reader looks for.
constexpr char RecordDelimiter(bool zero) { return RecordEnd(zero).back(); }

}  // namespace multisum::lines
