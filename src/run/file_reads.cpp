#include "run/file_reads.hpp"

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "base/os.hpp"

namespace multisum::run {
namespace {

// Whether RESULT failed for want of a descriptor, which another job may
// free: a shortage of the process, no fault of the file.
bool RanOutOfDescriptors(const digest::FileDigest& result) {
  return !result.digest && (result.error == EMFILE || result.error == ENFILE);
}

}  // namespace

// A buffer held by a job, given back on every way out of its scope.
class FileReads::Loan {
 public:
  explicit Loan(FileReads& reads) : reads_(reads), buffer_(reads.Lend(seen_)) {}
  ~Loan() { reads_.GiveBack(std::move(buffer_)); }
  Loan(const Loan&) = delete;
  Loan& operator=(const Loan&) = delete;

  std::span<char> Span() const { return {buffer_.get(), reads_.size_}; }
  // The count of buffers given back before this one was lent.
  std::uint64_t Seen() const { return seen_; }

 private:
  FileReads& reads_;
  std::uint64_t seen_ = 0;
  Buffer buffer_;
};

void FileReads::Free::operator()(char* buffer) const { std::free(buffer); }

FileReads::FileReads(unsigned jobs, std::size_t size) : size_(size) {
  free_.reserve(jobs < 1 ? 1 : jobs);
}

digest::FileDigest FileReads::Digest(const digest::DigestRow& row, const std::string& name,
                                     digest::ReadObserver* observer,
                                     const std::optional<os::FileIdentity>& passed_over) {
  for (;;) {
    std::uint64_t seen = 0;
    digest::FileDigest result;
    {
      const Loan loan(*this);
      seen = loan.Seen();
      result = digest::DigestFile(row, name, loan.Span(), observer, passed_over);
    }
    // The count now includes this job's own giving back.
    if (!RanOutOfDescriptors(result) || !AwaitGiveBack(seen + 1)) return result;
  }
}

FileReads::Buffer FileReads::Lend(std::uint64_t& seen) {
  std::unique_lock lock(mutex_);
  Buffer buffer;
  while (free_.empty()) {
    const std::uint64_t count = given_back_count_;
    lock.unlock();
    // Not through new, whose handler ends the run at once: a shortage here
    // may pass.
    buffer.reset(static_cast<char*>(std::malloc(size_)));
    lock.lock();
    if (buffer) break;
    if (!AwaitGiveBackLocked(lock, count)) os::EndOutOfMemory();
  }
  if (!buffer) {
    buffer = std::move(free_.back());
    free_.pop_back();
  }
  ++lent_;
  seen = given_back_count_;
  return buffer;
}

void FileReads::GiveBack(Buffer buffer) {
  {
    const std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));
    --lent_;
    ++given_back_count_;
  }
  given_back_.notify_all();
}

bool FileReads::AwaitGiveBack(std::uint64_t count) {
  std::unique_lock lock(mutex_);
  return AwaitGiveBackLocked(lock, count);
}

bool FileReads::AwaitGiveBackLocked(std::unique_lock<std::mutex>& lock, std::uint64_t count) {
  if (given_back_count_ == count && lent_ == 0) return false;
  given_back_.wait(lock, [&] { return given_back_count_ != count; });
  return true;
}

}  // namespace multisum::run
