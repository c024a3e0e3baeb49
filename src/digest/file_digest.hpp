// The digest of one named file, and its checksum line.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/os.hpp"
#include "digest/digest_table.hpp"

namespace multisum::digest {

// Why DigestFile gave no digest.
enum class FileFailure {
  kNone,
  kMissing,     // nothing by that name: the open failed with ENOENT
  kUnreadable,  // any other failed open, a directory, or a failed read
};

// Digest bytes of the file FILE_NAME under ROW, read through BUFFER a
// buffer's size at a time. None when the file does not open, is a directory
// or a read fails, since a digest of part of a file would pass for the
// file's own; FAILURE, when given, tells which.
std::optional<std::string> DigestFile(const DigestRow& row, const std::string& file_name,
                                      std::span<char> buffer, FileFailure* failure = nullptr);

// Writes the checksum line of FILE_NAME under ROW, from reads of 8192 bytes:
// in the plain form digest text, two spaces, the name unchanged, "\n"; with
// TAGGED the tagged form. Writes nothing when DigestFile gives nothing.
// Returns how the write went; the file is closed before it.
os::WriteOutcome PrintChecksumLine(const DigestRow& row, const std::string& file_name,
                                   bool tagged);

}  // namespace multisum::digest
