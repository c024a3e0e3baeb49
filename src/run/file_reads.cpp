#include "run/file_reads.hpp"

#include <cerrno>
#include <cstdlib>
#include <span>

namespace multisum::run {
namespace {

// Whether RESULT failed for want of a descriptor, which another job may
// free: a shortage of the process, no fault of the file.
bool RanOutOfDescriptors(const digest::FileDigest& result) {
  return !result.digest && (result.error == EMFILE || result.error == ENFILE);
}

// A buffer of SIZE bytes that begins on a line of the processor's cache,
// null when there is no memory for it. The allocator's own 16 bytes split
// every 64-byte load of the widest vectors across two lines and slow the
// kernel's copy into it: a few percent of a digest of a file in the page
// cache.
char* AllocateBuffer(std::size_t size) {
  constexpr std::size_t kLine = 64;
  // aligned_alloc takes a size that is a multiple of the alignment.
  const std::size_t lines = (size + kLine - 1) / kLine;
  return static_cast<char*>(std::aligned_alloc(kLine, lines * kLine));
}

}  // namespace

FileReads::FileReads(unsigned jobs, std::size_t size)
    : size_(size), jobs_(jobs < 1 ? 1 : jobs), slots_(std::make_unique<Slot[]>(jobs_)) {}

FileReads::~FileReads() {
  for (unsigned job = 0; job < jobs_; ++job) std::free(slots_[job].buffer.load());
}

digest::FileDigest FileReads::Digest(unsigned job, const digest::DigestRow& row,
                                     const std::string& name, digest::ReadObserver* observer,
                                     const os::PassedOver& passed_over,
                                     digest::Watch watch, digest::MoreRows more) {
  Slot& slot = slots_[job];
  char* buffer = slot.buffer.exchange(nullptr, std::memory_order_acquire);
  if (buffer == nullptr) buffer = Obtain(job);
  digest::FileDigest result = Read(job, buffer, row, name, observer, passed_over, watch, more);
  // Another job's descriptor may be the one missing: the file is tried
  // again after each file another job ends, counted from before the try.
  while (RanOutOfDescriptors(result)) {
    const std::uint64_t seen = EndedByOthers(job);
    result = Read(job, buffer, row, name, observer, passed_over, watch, more);
    if (!RanOutOfDescriptors(result)) break;
    // Left where a job short of memory may take it meanwhile.
    slot.buffer.store(buffer, std::memory_order_release);
    const bool ended = AwaitEndAfter(job, seen);
    buffer = slot.buffer.exchange(nullptr, std::memory_order_acquire);
    if (buffer == nullptr) buffer = Obtain(job);
    if (!ended) break;
  }
  slot.buffer.store(buffer, std::memory_order_release);
  return result;
}

digest::FileDigest FileReads::Read(unsigned job, char* buffer, const digest::DigestRow& row,
                                   const std::string& name, digest::ReadObserver* observer,
                                   const os::PassedOver& passed_over,
                                   digest::Watch watch, digest::MoreRows more) {
  Slot& slot = slots_[job];
  slot.reading.store(true);
  digest::FileDigest result = digest::DigestFile(row, name, std::span<char>(buffer, size_),
                                                 observer, passed_over, watch, more);
  // The count first: a job that sees this one no longer reading then sees
  // the file ended too (AwaitEndAfter looks in the other order).
  slot.ended.store(slot.ended.load(std::memory_order_relaxed) + 1);
  slot.reading.store(false);
  if (waiting_.load() != 0) {
    const std::lock_guard lock(mutex_);
    ended_.notify_all();
  }
  return result;
}

char* FileReads::Obtain(unsigned job) {
  for (;;) {
    const std::uint64_t seen = EndedByOthers(job);
    // Not through new, whose handler ends the run at once: a shortage here
    // may pass.
    if (char* buffer = AllocateBuffer(size_)) return buffer;
    if (char* buffer = TakeIdleBuffer(job)) return buffer;
    if (!AwaitEndAfter(job, seen)) os::EndOutOfMemory();
  }
}

char* FileReads::TakeIdleBuffer(unsigned job) {
  for (unsigned other = 0; other < jobs_; ++other) {
    if (other == job) continue;
    if (char* buffer = slots_[other].buffer.exchange(nullptr, std::memory_order_acq_rel)) {
      return buffer;
    }
  }
  return nullptr;
}

std::uint64_t FileReads::EndedByOthers(unsigned job) const {
  std::uint64_t ended = 0;
  for (unsigned other = 0; other < jobs_; ++other) {
    if (other != job) ended += slots_[other].ended.load();
  }
  return ended;
}

bool FileReads::AnotherReads(unsigned job) const {
  for (unsigned other = 0; other < jobs_; ++other) {
    if (other != job && slots_[other].reading.load()) return true;
  }
  return false;
}

// The counter waiting_ goes up before the slots are looked at, and each
// job looks at it after it has ended a file: of two such stores and loads,
// in the single order of these operations, either the waiting job sees the
// file ended or the ending job sees it waiting and notifies under the lock,
// which the waiting job holds until it waits.
bool FileReads::AwaitEndAfter(unsigned job, std::uint64_t seen) {
  std::unique_lock lock(mutex_);
  waiting_.fetch_add(1);
  bool ended = false;
  for (;;) {
    const bool another_reads = AnotherReads(job);
    if (EndedByOthers(job) != seen) {
      ended = true;
      break;
    }
    if (!another_reads) break;
    ended_.wait(lock);
  }
  waiting_.fetch_sub(1);
  return ended;
}

}  // namespace multisum::run
