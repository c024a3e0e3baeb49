// The digest of standard input with white space cut off both ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "digest/digest_table.hpp"
#include "digest/file_digest.hpp"
#include "digest/read_observer.hpp"

namespace multisum::digest {

// Digests a stream piece by piece with its white space trimmed at both ends,
// in memory bounded by a constant however long the input or its runs of
// white space, under one row or several at once. Each result equals the
// digest of the trimmed whole.
//
// Bytes that the trimming cannot classify yet (the start of a multi-byte
// character cut by a read) are carried into the next piece. A run of white
// space after the last other character is held back until a character
// that is not white space shows it to be inside the data; a long run is
// digested into a forked context so that only the fork needs dropping when
// the input ends with it.
class TrimmingDigest {
 public:
  // The digest under ROW, and under each of MORE from the same bytes.
  explicit TrimmingDigest(const DigestRow& row, MoreRows more = {});

  // The space to read the next piece into, with room before it for the
  // carried bytes. Read into it, then call Consume with the count.
  char* ReadArea() { return buffer_.get() + kCarryRoom; }
  static constexpr std::size_t ReadAreaSize() { return kReadSize; }
  void Consume(std::size_t count);

  // Digest bytes of the trimmed input under each row, ROW's first, then
  // MORE's in their order; call once, at its end.
  std::vector<std::string> Finish();

 private:
  static constexpr std::size_t kCarryRoom = 4;
  static constexpr std::size_t kReadSize = 128 * 1024;
  static constexpr std::size_t kHeldLimit = 64 * 1024;

  void Process(std::string_view span, bool at_end);
  std::string_view SkipLeadingWhiteSpace(std::string_view decided);
  void HoldWhiteSpace(std::string_view white_space);
  void CommitHeldWhiteSpace();
  static void WriteAll(std::vector<DigestContext>& contexts, std::string_view bytes);

  // Left uninitialised: a short input then touches only the pages that a
  // read fills, which keeps start-up on an empty input cheap.
  std::unique_ptr<char[]> buffer_;
  std::size_t carried_ = 0;
  bool started_ = false;
  // A context per row, each fed the same bytes: the data up to its last
  // character that is no white space; a fork of them with the older held
  // white space; the newest held white space.
  std::vector<DigestContext> committed_;
  std::optional<std::vector<DigestContext>> forked_;
  std::string held_;
};

// Reads standard input to its end and returns the digest bytes of it,
// trimmed, under ROW, and in more_digests under each of MORE from the same
// reading, telling OBSERVER of each read when there is one. No digest, the
// input unreadable with the read's error number, when a read fails, which
// makes the digest unknowable.
FileDigest DigestStandardInput(const DigestRow& row, ReadObserver* observer = nullptr,
                               MoreRows more = {});

}  // namespace multisum::digest
