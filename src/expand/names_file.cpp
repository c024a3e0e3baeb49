/*
 * Reads a names file, or standard input, in fixed-size chunks and passes each non-empty record to
 * a callback as soon as its end is found. The result is 0 or the error number of the failed open
 * or read.
 */
#include "expand/names_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <memory>

#include "base/os.hpp"

namespace multisum::expand {
namespace {

constexpr std::size_t kReadSize = 128 * 1024;

// Cuts the bytes read into records; a record that runs across two reads is
// gathered in PARTIAL first.
int ReadRecords(int fd, char delimiter, const std::function<void(std::string_view)>& take) {
  const std::unique_ptr<char[]> buffer(new char[kReadSize]);
  std::string partial;
  for (;;) {
    const os::ReadOutcome read = os::ReadReporting(fd, buffer.get(), kReadSize);
    // Records already passed to take stay delivered; an unfinished one in partial is dropped.
    if (read.count < 0) return read.error;
    if (read.count == 0) break;
    std::string_view rest(buffer.get(), static_cast<std::size_t>(read.count));
    for (std::size_t end = rest.find(delimiter); end != std::string_view::npos;
         end = rest.find(delimiter)) {
      if (partial.empty()) {
        if (end != 0) take(rest.substr(0, end));
      } else {
        // With "ab" left from one read and "c\n" starting the next, take gets "abc".
        partial.append(rest.substr(0, end));
        take(partial);
        partial.clear();
      }
      rest.remove_prefix(end + 1);
    }
    partial.append(rest);
  }
  // The last record counts even without a closing delimiter.
  if (!partial.empty()) take(partial);
  return 0;
}

}  // namespace

int ReadNamesFile(const std::string& path, bool zero,
                  const std::function<void(std::string_view)>& take) {
  const char delimiter = zero ? '\0' : '\n';
  if (path == kStandardInputName) return ReadRecords(STDIN_FILENO, delimiter, take);
  const os::FileDescriptor fd = os::OpenForReading(path);
  if (!fd.IsOpen()) return errno;
  return ReadRecords(fd.Get(), delimiter, take);
}

}  // namespace multisum::expand
