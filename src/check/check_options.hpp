// The options that verification and the audit both take: how a list is
// checked and what is said of it.
#pragma once

namespace multisum::check {

struct CheckOptions {
  bool quiet = false;           // no OK lines
  bool status = false;          // nothing on standard output, no warnings
  bool strict = false;          // an improperly formatted line fails the list
  bool ignore_missing = false;  // a listed file that does not exist is passed over
  bool warn = false;            // a warning for each improperly formatted line
  bool zero = false;            // the list's records end with NUL instead of "\n"
};

}  // namespace multisum::check
