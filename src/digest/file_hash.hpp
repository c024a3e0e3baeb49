#pragma once

#include <string>
#include <string_view>

namespace multisum::digest {

// Writes the checksum line of the file FILE_NAME under COMMAND, an entry of
// HashCommands: digest text, two spaces, the name unchanged, "\n". Writes
// nothing when the file does not open, is a directory, or a read fails,
// since a digest of part of a file would pass for the file's own.
void FileHash(std::string_view command, const std::string& file_name);

}  // namespace multisum::digest
