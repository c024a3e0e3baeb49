#include "digest/shared_reading.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base/os.hpp"
#include "base/replace_calls.hpp"

namespace multisum::digest {
namespace {

// The ring of blocks between the reading thread and the digests' threads.
//
// Invariants: the reader alone writes `published_` and the blocks and their
// sizes, and writes a block only when every digest thread's count of blocks
// consumed has passed it (consumed > index - kBlocks); each digest thread
// alone writes its own count, and reads block INDEX only once the count of
// blocks filled has passed INDEX. `published_` holds that count shifted by
// one and, in its lowest bit, whether the reading has ended, so that the
// end wakes a waiting thread as a new block does. Both are stored with
// release and loaded with acquire, so a block's bytes and size are seen
// whole before it is digested, and consumed before it is written again.
class Ring {
 public:
  static constexpr std::size_t kBlocks = 8;
  static constexpr std::size_t kBlockSize = 256 * 1024;

  explicit Ring(std::size_t readers)
      : bytes_(new char[kBlocks * kBlockSize]), consumed_(readers) {}

  char* Block(std::uint64_t index) { return bytes_.get() + (index % kBlocks) * kBlockSize; }
  std::size_t& Size(std::uint64_t index) { return sizes_[index % kBlocks]; }

  // Reader: waits until block INDEX may be written again.
  void AwaitFree(std::uint64_t index) {
    if (index < kBlocks) return;
    for (Counter& consumed : consumed_) {
      for (std::uint64_t seen = consumed.value.load(std::memory_order_acquire);
           seen + kBlocks <= index; seen = consumed.value.load(std::memory_order_acquire)) {
        consumed.value.wait(seen, std::memory_order_acquire);
      }
    }
  }

  // Reader: COUNT blocks are ready; with END, no more will be.
  void Publish(std::uint64_t count, bool end) {
    published_.store(count << 1 | (end ? 1 : 0), std::memory_order_release);
    published_.notify_all();
  }

  // Digest thread: waits for block INDEX; false when none will come.
  bool AwaitFilled(std::uint64_t index) {
    for (;;) {
      const std::uint64_t seen = published_.load(std::memory_order_acquire);
      if ((seen >> 1) > index) return true;
      if ((seen & 1) != 0) return false;
      published_.wait(seen, std::memory_order_acquire);
    }
  }

  // Digest thread READER has consumed COUNT blocks.
  void Consumed(std::size_t reader, std::uint64_t count) {
    consumed_[reader].value.store(count, std::memory_order_release);
    consumed_[reader].value.notify_one();
  }

 private:
  // Each on a line of the processor's cache of its own.
  struct alignas(64) Counter {
    std::atomic<std::uint64_t> value{0};
  };

  std::unique_ptr<char[]> bytes_;
  std::size_t sizes_[kBlocks] = {};
  alignas(64) std::atomic<std::uint64_t> published_{0};
  std::vector<Counter> consumed_;
};

// A digest thread's loop: every block in order into CONTEXT.
void FeedFromRing(Ring& ring, std::size_t reader, DigestContext& context) {
  for (std::uint64_t index = 0; ring.AwaitFilled(index); ++index) {
    context.Write(ring.Block(index), ring.Size(index));
    ring.Consumed(reader, index + 1);
  }
}

// The digest threads of one reading, joined by whoever holds them, on
// every way out.
class Threads {
 public:
  // Starts a thread per context after the first; false when the system
  // refused one (those started then wait on RING until it ends).
  bool Start(Ring& ring, std::span<DigestContext> contexts) {
    // As a worker's, so that a signal sent to the process never lands
    // here; these threads write nothing.
    const os::OutsideSignalsSpared spared;
    try {
      for (std::size_t i = 1; i < contexts.size(); ++i) {
        threads_.emplace_back(FeedFromRing, std::ref(ring), i - 1, std::ref(contexts[i]));
      }
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }
  void Join() {
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }
  ~Threads() { Join(); }

 private:
  std::vector<std::thread> threads_;
};

}  // namespace

bool FeedAll(int fd, std::span<DigestContext> contexts, std::span<char> buffer,
             ReadObserver* observer) {
  for (bool started = false;; started = true) {
    const ssize_t count = os::ReadOpened(fd, buffer.data(), buffer.size(), started);
    if (count < 0) return false;
    if (count == 0) return true;
    for (DigestContext& context : contexts) {
      context.Write(buffer.data(), static_cast<std::size_t>(count));
    }
    if (observer != nullptr) observer->BytesRead(static_cast<std::uint64_t>(count));
  }
}

bool FeedOnSeveralProcessors(int fd, std::span<DigestContext> contexts, ReadObserver* observer) {
  Ring ring(contexts.size() - 1);
  Threads threads;
  if (!threads.Start(ring, contexts)) {
    // Those that started end, fed nothing, and the reading goes on alone.
    ring.Publish(0, true);
    threads.Join();
    return FeedAll(fd, contexts, std::span<char>(ring.Block(0), Ring::kBlockSize), observer);
  }
  int error = 0;
  for (std::uint64_t index = 0;; ++index) {
    ring.AwaitFree(index);
    const ssize_t count = os::ReadOpened(fd, ring.Block(index), Ring::kBlockSize, index > 0);
    if (count <= 0) {
      if (count < 0) error = errno;
      ring.Publish(index, true);
      break;
    }
    ring.Size(index) = static_cast<std::size_t>(count);
    ring.Publish(index + 1, false);
    contexts[0].Write(ring.Block(index), static_cast<std::size_t>(count));
    if (observer != nullptr) observer->BytesRead(static_cast<std::uint64_t>(count));
  }
  threads.Join();
  errno = error;
  return error == 0;
}

}  // namespace multisum::digest
