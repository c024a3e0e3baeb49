#include "state/trust.hpp"

#include <algorithm>
#include <array>

namespace multisum::state {
namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

// Coarsest first, so that the first step that divides a time is taken.
constexpr std::array<std::int64_t, 11> kSteps = {
    2 * kSecond, kSecond,   100'000'000, 10'000'000, 1'000'000, 100'000,
    10'000,      1'000,     100,         10,         1,
};

// Floor division that rounds towards minus infinity for negative times.
std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

}  // namespace

std::int64_t ResolutionOf(os::Timestamp time) {
  for (std::int64_t step : kSteps) {
    if (step >= kSecond) {
      if (time.nanoseconds == 0 && time.seconds % (step / kSecond) == 0) return step;
    } else if (time.nanoseconds % step == 0) {
      return step;
    }
  }
  return 1;
}

os::Timestamp FloorTo(os::Timestamp time, std::int64_t step) {
  if (step >= kSecond) {
    const std::int64_t seconds_step = step / kSecond;
    return {FloorDivide(time.seconds, seconds_step) * seconds_step, 0};
  }
  return {time.seconds, static_cast<std::int32_t>(time.nanoseconds / step * step)};
}

bool OlderThanReading(os::Timestamp file_time, os::Timestamp reading) {
  const std::int64_t step = std::max(ResolutionOf(file_time), ResolutionOf(reading));
  return FloorTo(file_time, step) < FloorTo(reading, step);
}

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
         OlderThanReading(record.status.modified, record.verified) &&
         OlderThanReading(record.status.changed, record.verified);
}

Verdict Judge(const StateRecord& record, const os::FileStatus& now, bool matched) {
  if (matched) return Verdict::kMatched;
  if (!record.Known()) return Verdict::kMismatched;
  const bool written =
      (DifferencesOf(record.status, now) & (kSizeDiffers | kModifiedDiffers)) != 0;
  if (written) return Verdict::kChanged;
  if (OlderThanReading(record.status.modified, record.verified)) return Verdict::kCorrupt;
  return Verdict::kMismatched;
}

}  // namespace multisum::state
