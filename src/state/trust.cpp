/*
 * Compares a recorded status with the present one as a bit mask, used both before a reading, to
 * skip it, and after one, to explain its outcome. For MayTrust one set bit is enough to refuse,
 * while Judge weighs only size and modification time.
 */
#include "state/trust.hpp"

namespace multisum::state {

unsigned DifferencesOf(const os::FileStatus& recorded, const os::FileStatus& now) {
  unsigned differences = kSameStatus;
  if (recorded.size != now.size) differences |= kSizeDiffers;
  if (recorded.modified != now.modified) differences |= kModifiedDiffers;
  if (recorded.changed != now.changed) differences |= kChangedDiffers;
  if (recorded.device != now.device) differences |= kDeviceDiffers;
  if (recorded.inode != now.inode) differences |= kInodeDiffers;
  return differences;
}

bool MayTrust(const StateRecord& record, const os::FileStatus& now) {
  return record.kind == StateRecord::Kind::kGood &&
         DifferencesOf(record.status, now) == kSameStatus &&
         os::OlderThanReading(record.status.modified, record.verified) &&
         os::OlderThanReading(record.status.changed, record.verified);
}

Verdict Judge(const StateRecord& record, const os::FileStatus& now, bool matched) {
  if (matched) return Verdict::kMatched;
  if (!record.Known()) return Verdict::kMismatched;
  // A new change time and inode alone give 4 | 16 = 20, and 20 & 3 is 0: not written.
  const bool written =
      (DifferencesOf(record.status, now) & (kSizeDiffers | kModifiedDiffers)) != 0;
  if (written) return Verdict::kChanged;
  // A kCorrupt record gets here too, so an unwritten file stays kCorrupt when read again.
  if (os::OlderThanReading(record.status.modified, record.verified)) return Verdict::kCorrupt;
  return Verdict::kMismatched;
}

}  // namespace multisum::state
