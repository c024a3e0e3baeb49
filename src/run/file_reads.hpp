// The digests of the files of a run, made by its jobs through read buffers
// of their own, so that a limit on descriptors or memory makes a run with
// several jobs slower, never different.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "digest/file_digest.hpp"
#include "digest/read_observer.hpp"

namespace multisum::run {

// The read size where it is free (several jobs, verification): large enough
// that the kernel's per-read cost disappears behind the digest, small
// enough to stay in the processor's caches.
inline constexpr std::size_t kLargeReadSize = 256 * 1024;

// Read buffers of the jobs of a run: each job makes one at its first file
// and keeps it from file to file, so that a job reads without touching what
// the others touch. A job holds a descriptor only while it reads a file. A
// job that runs short where one job alone would not (no descriptor left,
// EMFILE or ENFILE; no memory for its buffer) waits until another job ends
// a file, takes a buffer that no job reads with when it has none, and tries
// again, so that at worst one job reads at a time. When no other job is
// reading, nothing can be freed: the shortage is the run's own, and ends
// the file or the run as it does with one job.
//
// Aligned to a line of the processor's cache, so that what the jobs read
// after every file shares no line with what a neighbour writes.
class alignas(64) FileReads {
 public:
  // Buffers of SIZE bytes for jobs 0 .. JOBS - 1.
  FileReads(unsigned jobs, std::size_t size);
  ~FileReads();
  FileReads(const FileReads&) = delete;
  FileReads& operator=(const FileReads&) = delete;

  // digest::DigestFile of NAME under ROW (passing over PASSED_OVER), as
  // job JOB, through its buffer. Callable from each job's thread at once,
  // one call per job at a time. Ends the process as every failed
  // allocation does (os::EndOutOfMemory) when the job has no buffer, none
  // can be made and no other job is reading.
  // WATCH as digest::DigestFile takes it.
  digest::FileDigest Digest(unsigned job, const digest::DigestRow& row, const std::string& name,
                            digest::ReadObserver* observer,
                            const os::PassedOver& passed_over = {},
                            digest::Watch watch = digest::Watch::kNone,
                            digest::MoreRows more = {});

 private:
  // What one job keeps, on a line of the processor's cache of its own: only
  // its job writes it, but for a buffer taken by a job short of memory.
  struct alignas(64) Slot {
    std::atomic<char*> buffer{nullptr};  // while its job reads with it, or has none: null
    std::atomic<bool> reading{false};    // its job holds a descriptor, or may
    std::atomic<std::uint64_t> ended{0};  // the files its job has read
  };

  // The digest through BUFFER, with the slot of JOB telling the others
  // that it reads and that it ended a file.
  digest::FileDigest Read(unsigned job, char* buffer, const digest::DigestRow& row,
                          const std::string& name, digest::ReadObserver* observer,
                          const os::PassedOver& passed_over, digest::Watch watch,
                          digest::MoreRows more);
  // A buffer for JOB, which has none: a new one, or one no job reads with;
  // while there is neither and another job reads, waits for it to end a
  // file.
  char* Obtain(unsigned job);
  // Takes the buffer of a job that does not read with it; null when none.
  char* TakeIdleBuffer(unsigned job);
  // The files that the jobs other than JOB have read.
  std::uint64_t EndedByOthers(unsigned job) const;
  bool AnotherReads(unsigned job) const;
  // Waits until a job other than JOB has ended a file since they had ended
  // SEEN; false, at once, when none has and none is reading, so none will.
  bool AwaitEndAfter(unsigned job, std::uint64_t seen);

  const std::size_t size_;
  const unsigned jobs_;
  std::unique_ptr<Slot[]> slots_;
  // Only for a job that runs short: the others look at waiting_ after each
  // file and notify ended_ under mutex_ when someone waits.
  alignas(64) std::atomic<unsigned> waiting_{0};
  alignas(64) std::mutex mutex_;
  std::condition_variable ended_;
};

}  // namespace multisum::run
