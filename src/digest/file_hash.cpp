#include "digest/file_hash.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "base/os.hpp"
#include "digest/digest_table.hpp"

namespace multisum::digest {
namespace {

constexpr std::size_t kBlockSize = 8192;

// Closes the descriptor on every way out of FileHash.
class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  ~FileCloser() { os::Close(fd_); }

 private:
  int fd_;
};

// Digest bytes of everything FD delivers up to its end, or none when a read
// fails.
std::optional<std::string> DigestFile(int fd, const DigestRow& row) {
  char block[kBlockSize];
  DigestContext context(row);
  for (;;) {
    const ssize_t count = os::Read(fd, block, sizeof block);
    if (count < 0) return std::nullopt;
    if (count == 0) return context.Finish();
    context.Write(block, static_cast<std::size_t>(count));
  }
}

}  // namespace

void FileHash(std::string_view command, const std::string& file_name) {
  const int fd = os::OpenForReading(file_name);
  if (fd < 0) return;
  FileCloser closer(fd);
  struct stat status {};
  if (!os::StatusOfOpenFile(fd, status) || S_ISDIR(status.st_mode)) return;
  std::optional<std::string> digest = DigestFile(fd, *FindDigestRow(command));
  if (!digest) return;
  os::WriteLine(STDOUT_FILENO, RenderDigestText(*digest) + "  " + file_name + "\n");
}

}  // namespace multisum::digest
