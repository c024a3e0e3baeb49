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

// How a reading watches the status of the file it reads, so that a file
// written while it was read is told from one that held still.
enum class Watch {
  kNone,
  // The status of the open file after its last read, and before its first
  // where the reading takes one anyway (to refuse a directory, pass a
  // file over, size it). A read shorter than the buffer that, by a status
  // taken then, proves the file whole and held still is the last.
  kAfter,
  // The status before the first read and after the last, always.
  kBeforeAndAfter,
};

// What a watched reading saw of the file it read: the file clock before
// the open, the status of the open file before its first read where it
// was taken, and after its last. The reading held still when the two
// statuses are the same, or, without the first, when the file's change
// time lies before the tick the reading began in: any change after that
// moment, of the content or the status, stamps a later one.
struct ReadingWatch {
  os::Timestamp began;
  std::optional<os::FileStatus> before;
  os::FileStatus after;
  bool Steady() const {
    return before ? *before == after : os::OlderThanReading(after.changed, began);
  }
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
// when it is the file PASSED_OVER names. WATCH: the digest comes with its
// ReadingWatch, at the cost of one status call or two. MORE: the same
// reading feeds the digests of these rows too, on processors of their own
// for a large file where there are (shared_reading.hpp).
FileDigest DigestFile(const DigestRow& row, const std::string& file_name, std::span<char> buffer,
                      ReadObserver* observer = nullptr,
                      const os::PassedOver& passed_over = {},
                      Watch watch = Watch::kNone, MoreRows more = {});

}  // namespace multisum::digest
