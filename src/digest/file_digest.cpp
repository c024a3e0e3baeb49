#include "digest/file_digest.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/os.hpp"
#include "base/processors.hpp"
#include "digest/shared_reading.hpp"

namespace multisum::digest {
namespace {

FileDigest Failure(FileFailure failure, int error) {
  FileDigest result;
  result.failure = failure;
  result.error = error;
  return result;
}

// Digest bytes of everything FD delivers up to its end, or the failure of
// a read, with its error number taken right after it.
FileDigest DigestStream(int fd, const DigestRow& row, std::span<char> buffer,
                        ReadObserver* observer) {
  DigestContext context(row);
  for (bool started = false;; started = true) {
    const ssize_t count = os::ReadOpened(fd, buffer.data(), buffer.size(), started);
    if (count < 0) return Failure(FileFailure::kUnreadable, errno);
    if (count == 0) {
      FileDigest result;
      result.digest = context.Finish();
      return result;
    }
    context.Write(buffer.data(), static_cast<std::size_t>(count));
    if (observer != nullptr) observer->BytesRead(static_cast<std::uint64_t>(count));
  }
}

// Whether the status AFTER, taken once TOTAL bytes were read, shows the
// file whole and unchanged while it was read, as the watch SEEN tells.
bool ReadWhole(const struct stat& after, std::uint64_t total, ReadingWatch& seen) {
  seen.after = os::StatusFields(after);
  return S_ISREG(after.st_mode) && seen.after.size == total && seen.Steady();
}

// The digest of FD under ROW with the watch SEEN, its status after taken
// (and its file clock before) where SEEN holds it. A read shorter than the
// buffer may have reached the end: the status then taken tells whether the
// file is whole and held still, which spares the read that finds its end,
// and the status call stands in for it.
FileDigest DigestWatched(int fd, const DigestRow& row, std::span<char> buffer,
                         ReadObserver* observer, ReadingWatch seen) {
  DigestContext context(row);
  std::uint64_t total = 0;
  bool looked = false;
  struct stat after {};
  for (bool started = false;; started = true) {
    const ssize_t count = os::ReadOpened(fd, buffer.data(), buffer.size(), started);
    if (count < 0) return Failure(FileFailure::kUnreadable, errno);
    if (count == 0) break;
    context.Write(buffer.data(), static_cast<std::size_t>(count));
    if (observer != nullptr) observer->BytesRead(static_cast<std::uint64_t>(count));
    total += static_cast<std::uint64_t>(count);
    if (looked || static_cast<std::size_t>(count) == buffer.size()) continue;
    looked = true;
    if (!os::StatusOfOpenFile(fd, after)) return Failure(FileFailure::kUnreadable, errno);
    if (ReadWhole(after, total, seen)) break;
  }
  if (!looked || total != seen.after.size || !seen.Steady()) {
    if (!os::StatusOfOpenFile(fd, after)) return Failure(FileFailure::kUnreadable, errno);
    seen.after = os::StatusFields(after);
  }
  FileDigest result;
  result.digest = context.Finish();
  result.watch = seen;
  return result;
}

// The digests under ROW and MORE of one reading of FD, a file of SIZE
// bytes when known.
FileDigest DigestStreamForAll(int fd, const DigestRow& row, MoreRows more, std::span<char> buffer,
                              ReadObserver* observer, std::optional<std::uint64_t> size) {
  std::vector<DigestContext> contexts;
  contexts.reserve(more.size() + 1);
  contexts.emplace_back(row);
  for (const DigestRow* other : more) contexts.emplace_back(*other);
  static const bool several_processors = os::UsableProcessors() > 1;
  const bool fed = several_processors && size && *size >= kSeveralProcessorsFrom
                       ? FeedOnSeveralProcessors(fd, contexts, observer)
                       : FeedAll(fd, contexts, buffer, observer);
  if (!fed) return Failure(FileFailure::kUnreadable, errno);
  FileDigest result;
  result.digest = contexts.front().Finish();
  for (std::size_t i = 1; i < contexts.size(); ++i) {
    result.more_digests.push_back(contexts[i].Finish());
  }
  return result;
}

}  // namespace

FileDigest DigestFile(const DigestRow& row, const std::string& file_name, std::span<char> buffer,
                      ReadObserver* observer, const os::PassedOver& passed_over, Watch watch,
                      MoreRows more) {
  const bool watched = watch != Watch::kNone;
  const os::Timestamp began = watched ? os::FileClockNow() : os::Timestamp{};
  const os::FileDescriptor fd = os::OpenForReading(file_name);
  if (!fd.IsOpen()) {
    const int error = errno;
    return Failure(error == ENOENT ? FileFailure::kMissing : FileFailure::kUnreadable, error);
  }
  // A status call per file is a fifth of the system calls on small files;
  // it is made only where the reads would not refuse a directory, for the
  // size that progress shows, to know the file to pass over, or where the
  // reading is watched from before its first read.
  const bool sized = observer != nullptr && observer->WantsFileSizes();
  struct stat status {};
  std::optional<std::uint64_t> size;
  const bool status_first = !os::kReadingDirectoryFails || sized || passed_over.Any() ||
                            watch == Watch::kBeforeAndAfter || !more.empty();
  if (status_first) {
    // Checked through the open file, so that the name cannot be swapped for
    // a directory between the check and the reads.
    if (!os::StatusOfOpenFile(fd.Get(), status)) return Failure(FileFailure::kUnreadable, errno);
    if (S_ISDIR(status.st_mode)) return Failure(FileFailure::kUnreadable, EISDIR);
    if (passed_over.Holds(os::FileIdentity{status.st_dev, status.st_ino})) {
      return Failure(FileFailure::kPassedOver, 0);
    }
    if (S_ISREG(status.st_mode)) size = static_cast<std::uint64_t>(status.st_size);
    if (sized && size) observer->FileSized(*size);
  }
  if (watched && more.empty()) {
    ReadingWatch seen{began, std::nullopt, {}};
    if (status_first) seen.before = os::StatusFields(status);
    return DigestWatched(fd.Get(), row, buffer, observer, seen);
  }
  return more.empty() ? DigestStream(fd.Get(), row, buffer, observer)
                      : DigestStreamForAll(fd.Get(), row, more, buffer, observer, size);
}

}  // namespace multisum::digest
