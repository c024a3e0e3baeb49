// The expected texts most tests build: digests of contents, the checksum
// lines the program writes for them, and the byte strings around them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "digest/digest_table.hpp"
#include "lines/checksum_line.hpp"
#include "reference/whole_buffer.hpp"

namespace multisum::test {

// The row of md5sum, the command most tests run as.
inline const digest::DigestRow& Md5Row() { return *digest::FindCommand("md5sum"); }

// The MD5 digest text of CONTENT, as md5sum writes it.
inline std::string Md5(std::string_view content) { return digest::StrHash("md5sum", content); }

// The checksum line that COMMAND writes in STYLE for a file NAME holding
// CONTENT, its name escaped as the program escapes it.
inline std::string SumLine(std::string_view command, std::string_view name,
                           std::string_view content, lines::LineStyle style = {}) {
  return lines::ChecksumLine(*digest::FindCommand(command), digest::StrHash(command, content),
                             name, style);
}

// The same line of md5sum.
inline std::string Md5Line(std::string_view name, std::string_view content,
                           lines::LineStyle style = {}) {
  return SumLine("md5sum", name, content, style);
}

// SIZE bytes that differ from one block of BLOCK bytes to the next, so that
// a block read twice, skipped or handed over out of order changes the digest.
inline std::string Bytes(std::size_t size, std::size_t block) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / block) % 251);
  return bytes;
}

// TEXT with its ASCII letters capital, every other byte as it was.
inline std::string Upper(std::string text) {
  for (char& byte : text) {
    if (byte >= 'a' && byte <= 'z') byte = static_cast<char>(byte - 'a' + 'A');
  }
  return text;
}

}  // namespace multisum::test
