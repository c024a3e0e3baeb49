// The digest of one named file, and its checksum line.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/os.hpp"
#include "digest/digest_table.hpp"

namespace multisum::digest {

// Digest bytes of the file FILE_NAME under ROW, read through BUFFER a
// buffer's size at a time. None when the file does not open, is a directory
// or a read fails, since a digest of part of a file would pass for the
// file's own.
std::optional<std::string> DigestFile(const DigestRow& row, const std::string& file_name,
                                      std::span<char> buffer);

// Writes the checksum line of FILE_NAME under ROW, from reads of 8192 bytes:
// digest text, two spaces, the name unchanged, "\n". Writes nothing when
// DigestFile gives nothing. Returns how the write went; the file is closed
// before it.
os::WriteOutcome PrintChecksumLine(const DigestRow& row, const std::string& file_name);

}  // namespace multisum::digest
