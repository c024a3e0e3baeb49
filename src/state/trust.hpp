// When a listed file may be taken to be what its line says without reading
// it, and what a reading that found other bytes means: rot, when nobody
// wrote the file, or an edit. Pure functions of a record and a status.
//
// A reading that began at V (os::FileClockNow) proves the content of the
// status it recorded only if no write could have left that status as it
// was: any write after V stamps a time no earlier than V, so a recorded
// time older than V, at the resolution the file system keeps, cannot be
// the stamp of a write after the reading began. A recorded time in V's own
// tick can (the racy case that version control meets with its index), and
// such a record is never trusted. Since every reading begins before the
// state is written, this is stricter than comparing with the moment of
// the write.
#pragma once

#include <cstdint>

#include "base/file_status.hpp"
#include "state/state_record.hpp"

namespace multisum::state {

// What differs between a recorded status and the one taken now, as bits.
enum StatusDifference : unsigned {
  kSameStatus = 0,
  kSizeDiffers = 1u << 0,
  kModifiedDiffers = 1u << 1,
  kChangedDiffers = 1u << 2,
  kDeviceDiffers = 1u << 3,
  kInodeDiffers = 1u << 4,
};
unsigned DifferencesOf(const os::FileStatus& recorded, const os::FileStatus& now);

// Whether RECORD proves the content of a file whose status is NOW: a good
// record, every field the same, and neither recorded time in the tick of
// its reading or later.
bool MayTrust(const StateRecord& record, const os::FileStatus& now);

// What a reading of a listed file found.
enum class Verdict {
  kMatched,     // OK: the content equals the line
  kMismatched,  // FAILED: other bytes, and no record that can judge them
  kChanged,     // CHANGED: other bytes, and the file was written since
  kCorrupt,     // CORRUPT: other bytes under the size and time of a good reading
};

// The verdict on a file read with the stable status NOW, whose content
// MATCHED its line or not, against RECORD. Rot is told only where the
// record can show that nobody wrote the file: its modification time lies
// before its reading's tick, and the size and the modification time are
// what they were. A size or a modification time that moved is an edit.
// Where the record tells neither (there is none, or its time was racy),
// another content is a plain mismatch.
Verdict Judge(const StateRecord& record, const os::FileStatus& now, bool matched);

}  // namespace multisum::state
