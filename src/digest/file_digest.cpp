#include "digest/file_digest.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "base/os.hpp"
#include "base/read_ahead.hpp"

namespace multisum::digest {
namespace {

FileDigest Failure(FileFailure failure, int error) { return {std::nullopt, failure, error}; }

// Digest bytes of everything FD delivers up to its end, or the failure of
// a read.
FileDigest DigestStream(int fd, const DigestRow& row, std::span<char> buffer,
                        FileReading reading) {
  DigestContext context(row);
  const os::ConsumePiece digest = [&](const char* bytes, std::size_t size) {
    context.Write(bytes, size);
  };
  if (reading == FileReading::kAhead) {
    if (!os::ReadToEndAhead(fd, buffer, digest)) return Failure(FileFailure::kUnreadable, 0);
  } else if (!os::ReadToEnd(fd, buffer, digest)) {
    // The failed read was the last call on this thread.
    return Failure(FileFailure::kUnreadable, errno);
  }
  return {context.Finish()};
}

}  // namespace

FileDigest DigestFile(const DigestRow& row, const std::string& file_name, std::span<char> buffer,
                      FileReading reading) {
  const os::FileDescriptor fd = os::OpenForReading(file_name);
  if (!fd.IsOpen()) {
    const int error = errno;
    return Failure(error == ENOENT ? FileFailure::kMissing : FileFailure::kUnreadable, error);
  }
  // Checked through the open file, so that the name cannot be swapped for a
  // directory between the check and the reads.
  struct stat status {};
  if (!os::StatusOfOpenFile(fd.Get(), status)) return Failure(FileFailure::kUnreadable, errno);
  if (S_ISDIR(status.st_mode)) return Failure(FileFailure::kUnreadable, EISDIR);
  return DigestStream(fd.Get(), row, buffer, reading);
}

}  // namespace multisum::digest
