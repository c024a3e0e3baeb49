// The digest of one named file.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/file_status.hpp"
#include "base/os.hpp"
#include "digest/digest_table.hpp"
#include "digest/read_observer.hpp"

namespace multisum::digest {

// Why DigestFile gave no digest.
enum class FileFailure {
  kNone,
  kMissing,     // nothing by that name: the open failed with ENOENT
  kUnreadable,  // any other failed open, a directory, or a failed read
  kPassedOver,  // the file that was to be passed over (the run's own output)
};

// What a watched reading saw of the file it read: the file clock before
// the open, and the status of the open file before its first read and
// after its last, so that a file written while it was read is told.
struct ReadingWatch {
  os::Timestamp began;
  os::FileStatus before;
  os::FileStatus after;
  bool Steady() const { return before == after; }
};

// The outcome for one file: its digest bytes, or why there are none.
struct FileDigest {
  std::optional<std::string> digest;
  FileFailure failure = FileFailure::kNone;
  // The error number of the call that failed, taken on the thread that made
  // it, so that several files may be digested at once.
  int error = 0;
  // For a watched reading that gave a digest.
  std::optional<ReadingWatch> watch;
  // With the digest, those of the other rows the same reading fed, in
  // their order.
  std::vector<std::string> more_digests;
};

// Rows whose digests one reading makes besides its own row's.
using MoreRows = std::span<const DigestRow* const>;

// Digest bytes of the file FILE_NAME under ROW, read through BUFFER a
// buffer's size at a time, each piece told to OBSERVER when there is one.
// None when the file does not open, is a directory or a read fails, since a
// digest of part of a file would pass for the file's own; none, unread,
// when it is the file PASSED_OVER names. WATCHED: the digest comes with
// its ReadingWatch, at the cost of two status calls. MORE: the same
// reading feeds the digests of these rows too, on processors of their own
// for a large file where there are (shared_reading.hpp).
FileDigest DigestFile(const DigestRow& row, const std::string& file_name, std::span<char> buffer,
                      ReadObserver* observer = nullptr,
                      const os::PassedOver& passed_over = {},
                      bool watched = false, MoreRows more = {});

}  // namespace multisum::digest
