// When the progress line is drawn: never in a run's first half second, so
// that quick runs never flash, then at most four times a second.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

namespace multisum::progress {

constexpr std::int64_t kQuietNanoseconds = 500'000'000;
constexpr std::int64_t kRedrawNanoseconds = 250'000'000;

// The next moment a draw is due, readable from every thread without a lock.
class Pace {
 public:
  explicit Pace(std::int64_t start) : due_(start + kQuietNanoseconds) {}

  // Whether a draw is due at NOW; one relaxed load.
  bool Due(std::int64_t now) const { return now >= due_.load(std::memory_order_relaxed); }

  // Records a draw at NOW, which puts the next one a redraw interval later.
  void Drew(std::int64_t now) { due_.store(now + kRedrawNanoseconds, std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> due_;
};

// Bytes a second over the last few seconds, from samples of a growing count
// taken as the line is drawn.
class RateMeter {
 public:
  static constexpr std::int64_t kWindowNanoseconds = 5'000'000'000;

  // A count of BYTES at NOW, which never goes back.
  void Add(std::int64_t now, std::uint64_t bytes);

  // The rate between the oldest sample in the window and the newest; 0 until
  // two samples lie apart in time.
  double BytesPerSecond() const;

 private:
  struct Sample {
    std::int64_t time;
    std::uint64_t bytes;
  };
  std::deque<Sample> samples_;
};

}  // namespace multisum::progress
