// The digests of the files of a run, made by its jobs through read buffers
// they share, so that a limit on descriptors or memory makes a run with
// several jobs slower, never different.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "digest/file_digest.hpp"
#include "digest/read_observer.hpp"

namespace multisum::run {

// The read size where it is free (several jobs, verification): large enough
// that the kernel's per-read cost disappears behind the digest, small
// enough to stay in the processor's caches.
inline constexpr std::size_t kLargeReadSize = 256 * 1024;

// Read buffers lent to the jobs of a run, one to each job while it digests
// a file, made when none is free. A job holds a descriptor only while it
// holds a buffer. A job that runs short where one job alone would not (no
// descriptor left, EMFILE or ENFILE; no memory for a new buffer) gives back
// what it holds, waits until another job gives back a buffer, and tries
// again, so that at worst one job reads at a time. When no other job holds
// a buffer, nothing can be freed: the shortage is the run's own, and ends
// the file or the run as it does with one job.
class FileReads {
 public:
  // Buffers of SIZE bytes for at most JOBS jobs at once.
  FileReads(unsigned jobs, std::size_t size);

  // digest::DigestFile of NAME under ROW (passing over PASSED_OVER),
  // through a lent buffer. Callable
  // from JOBS threads at once. Ends the process as every failed allocation
  // does (os::EndOutOfMemory) when no buffer can be made while no other job
  // holds one.
  digest::FileDigest Digest(const digest::DigestRow& row, const std::string& name,
                            digest::ReadObserver* observer,
                            const std::optional<os::FileIdentity>& passed_over = std::nullopt);

 private:
  struct Free {
    void operator()(char* buffer) const;
  };
  using Buffer = std::unique_ptr<char, Free>;
  class Loan;

  // A free buffer, or a new one; while memory runs short and another job
  // holds a buffer, waits for one to be given back. SEEN: the count of
  // buffers given back before the loan.
  Buffer Lend(std::uint64_t& seen);
  void GiveBack(Buffer buffer);
  // Waits, unless a job gave a buffer back since the count stood at COUNT,
  // until one does; false when no job holds one, so that none will.
  bool AwaitGiveBack(std::uint64_t count);
  bool AwaitGiveBackLocked(std::unique_lock<std::mutex>& lock, std::uint64_t count);

  const std::size_t size_;
  std::mutex mutex_;  // guards everything below
  std::condition_variable given_back_;
  std::vector<Buffer> free_;  // room for every buffer, so that giving back never allocates
  std::size_t lent_ = 0;      // buffers held by jobs now
  std::uint64_t given_back_count_ = 0;
};

}  // namespace multisum::run
