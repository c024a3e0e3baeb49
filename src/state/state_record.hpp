// What a state beside a checksum list knows of one listed file: the status
// it had when its content was last read and found equal to its line, and
// when that reading began.
#pragma once

#include <string>

#include "base/file_status.hpp"

namespace multisum::state {

struct StateRecord {
  enum class Kind : char {
    kUnknown = 'u',  // nothing known: the file is read before anything is said of it
    kGood = 'g',     // STATUS and VERIFIED tell of a reading that matched the line
    kCorrupt = 'c',  // as kGood, but a later reading found other bytes under that status
  };
  Kind kind = Kind::kUnknown;
  // The cleaned name of the list's entry, so that a record is never taken
  // for another entry's.
  std::string name;
  os::FileStatus status;
  // The file clock (os::FileClockNow) just before the reading began.
  os::Timestamp verified;

  bool Known() const { return kind != Kind::kUnknown; }
};

}  // namespace multisum::state
