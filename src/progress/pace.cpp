#include "progress/pace.hpp"

namespace multisum::progress {

void RateMeter::Add(std::int64_t now, std::uint64_t bytes) {
  samples_.push_back({now, bytes});
  // The oldest sample kept is the last one at or before the window's start,
  // so that the window is always covered whole.
  while (samples_.size() > 2 && samples_[1].time <= now - kWindowNanoseconds) samples_.pop_front();
}

double RateMeter::BytesPerSecond() const {
  if (samples_.size() < 2) return 0;
  const Sample& first = samples_.front();
  const Sample& last = samples_.back();
  if (last.time <= first.time) return 0;
  return static_cast<double>(last.bytes - first.bytes) * 1e9 /
         static_cast<double>(last.time - first.time);
}

}  // namespace multisum::progress
