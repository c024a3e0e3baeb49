// One read buffer per worker of a run, made when the worker first needs it.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace multisum::run {

// The read size where it is free (several jobs, verification): large enough
// that the kernel's per-read cost disappears behind the digest, small
// enough to stay in the processor's caches.
inline constexpr std::size_t kLargeReadSize = 256 * 1024;

class WorkerBuffers {
 public:
  // Buffers of SIZE bytes for workers 0 .. JOBS - 1.
  WorkerBuffers(unsigned jobs, std::size_t size) : size_(size), buffers_(jobs < 1 ? 1 : jobs) {}

  // The buffer of WORKER, made on its first use. Each worker touches only
  // its own entry, so workers on several threads need no lock.
  std::span<char> For(unsigned worker) {
    std::unique_ptr<char[]>& buffer = buffers_[worker];
    if (!buffer) buffer.reset(new char[size_]);
    return {buffer.get(), size_};
  }

 private:
  std::size_t size_;
  std::vector<std::unique_ptr<char[]>> buffers_;
};

}  // namespace multisum::run
