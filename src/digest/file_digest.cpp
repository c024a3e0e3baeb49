#include "digest/file_digest.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os.hpp"
#include "digest/checksum_line.hpp"

namespace multisum::digest {
namespace {

constexpr std::size_t kBlockSize = 8192;

// Digest bytes of everything FD delivers up to its end, or none when a read
// fails.
std::optional<std::string> DigestStream(int fd, const DigestRow& row, std::span<char> buffer) {
  DigestContext context(row);
  for (;;) {
    const ssize_t count = os::Read(fd, buffer.data(), buffer.size());
    if (count < 0) return std::nullopt;
    if (count == 0) return context.Finish();
    context.Write(buffer.data(), static_cast<std::size_t>(count));
  }
}

}  // namespace

std::optional<std::string> DigestFile(const DigestRow& row, const std::string& file_name,
                                      std::span<char> buffer, FileFailure* failure) {
  FileFailure ignored = FileFailure::kNone;
  FileFailure& why = failure != nullptr ? *failure : ignored;
  why = FileFailure::kUnreadable;
  const os::FileDescriptor fd = os::OpenForReading(file_name);
  if (!fd.IsOpen()) {
    if (errno == ENOENT) why = FileFailure::kMissing;
    return std::nullopt;
  }
  // Checked through the open file, so that the name cannot be swapped for a
  // directory between the check and the reads.
  struct stat status {};
  if (!os::StatusOfOpenFile(fd.Get(), status) || S_ISDIR(status.st_mode)) return std::nullopt;
  std::optional<std::string> digest = DigestStream(fd.Get(), row, buffer);
  if (digest) why = FileFailure::kNone;
  return digest;
}

os::WriteOutcome PrintChecksumLine(const DigestRow& row, const std::string& file_name,
                                   bool tagged) {
  char block[kBlockSize];
  const std::optional<std::string> digest = DigestFile(row, file_name, block);
  if (!digest) return {};
  const std::string text = RenderDigestText(*digest);
  return os::WriteLine(STDOUT_FILENO, tagged ? TaggedChecksumLine(row, text, file_name)
                                             : PlainChecksumLine(text, file_name));
}

}  // namespace multisum::digest
