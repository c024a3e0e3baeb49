#include "base/read_ahead.hpp"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/os.hpp"

namespace multisum::os {
namespace {

// Two buffers handed back and forth between a reading thread and the
// consumer. A slot is either empty (the reader may fill it) or full (the
// consumer may take it); each side waits for the other only when it has
// caught up.
class TwoSlots {
 public:
  TwoSlots(std::span<char> first, std::span<char> second) : buffers_{first, second} {}

  // The reader's side: fills the slots in turn until the end, a failed read
  // or Stop.
  void ReadAll(int fd) {
    for (std::size_t turn = 0;; ++turn) {
      Slot& slot = slots_[turn % 2];
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !slot.full || stopped_; });
        if (stopped_) return;
      }
      const std::span<char> buffer = buffers_[turn % 2];
      const ssize_t count = Read(fd, buffer.data(), buffer.size());
      {
        const std::lock_guard lock(mutex_);
        slot.count = count;
        slot.full = true;
      }
      changed_.notify_all();
      if (count <= 0) return;
    }
  }

  // The consumer's side: hands the pieces over in turn. False when a read
  // failed.
  bool ConsumeAll(const ConsumePiece& consume) {
    for (std::size_t turn = 0;; ++turn) {
      Slot& slot = slots_[turn % 2];
      ssize_t count = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return slot.full; });
        count = slot.count;
      }
      if (count <= 0) return count == 0;
      consume(buffers_[turn % 2].data(), static_cast<std::size_t>(count));
      {
        const std::lock_guard lock(mutex_);
        slot.full = false;
      }
      changed_.notify_all();
    }
  }

  // Lets a waiting reader go, once the consumer no longer needs it.
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }

 private:
  struct Slot {
    bool full = false;
    ssize_t count = 0;
  };

  std::span<char> buffers_[2];
  Slot slots_[2];
  bool stopped_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
};

}  // namespace

bool ReadToEnd(int fd, std::span<char> buffer, const ConsumePiece& consume) {
  for (;;) {
    const ssize_t count = Read(fd, buffer.data(), buffer.size());
    if (count <= 0) return count == 0;
    consume(buffer.data(), static_cast<std::size_t>(count));
  }
}

bool ReadToEndAhead(int fd, std::span<char> buffer, const ConsumePiece& consume) {
  const std::span<char> first = buffer.first(buffer.size() / 2);
  const std::span<char> second = buffer.subspan(first.size());
  // A file that one read takes whole is done before a thread could start.
  const ssize_t count = Read(fd, first.data(), first.size());
  if (count <= 0) return count == 0;
  consume(first.data(), static_cast<std::size_t>(count));
  if (static_cast<std::size_t>(count) < first.size()) return ReadToEnd(fd, first, consume);
  TwoSlots slots(second, first);
  std::thread reader;
  try {
    reader = std::thread([&] { slots.ReadAll(fd); });
  } catch (const std::system_error&) {
    return ReadToEnd(fd, first, consume);
  }
  const bool complete = slots.ConsumeAll(consume);
  slots.Stop();
  reader.join();
  return complete;
}

}  // namespace multisum::os
