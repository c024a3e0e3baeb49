// The binding of each command name to its digest algorithm, the two forms in
// which the program digests bytes, and the rendering of digest bytes as text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace multisum::digest {

struct DigestEngine;

struct DigestRow {
  std::string_view command;    // the entry of HashCommands
  const DigestEngine* engine;  // the library code that computes it
  std::size_t length;          // digest length in bytes
};

// The row of COMMAND, compared whole and byte for byte, or nullptr.
const DigestRow* FindDigestRow(std::string_view command);

// An incremental digest: created in the algorithm's initial state, fed
// blocks in order, finished once. Copying forks the computation.
class DigestContext {
 public:
  explicit DigestContext(const DigestRow& row);
  DigestContext(const DigestContext& other);
  DigestContext& operator=(const DigestContext& other);
  DigestContext(DigestContext&& other) noexcept;
  DigestContext& operator=(DigestContext&& other) noexcept;
  ~DigestContext();

  void Write(const void* bytes, std::size_t size);
  void Write(std::string_view bytes) { Write(bytes.data(), bytes.size()); }

  // The digest bytes of everything written; call once.
  std::string Finish();

 private:
  void* state_;
  const DigestRow* row_;
};

// Digest bytes of a whole buffer.
std::string DigestOnce(const DigestRow& row, std::string_view bytes);

// Lowercase hexadecimal, two characters per byte, high four bits first.
std::string RenderDigestText(std::string_view digest_bytes);

}  // namespace multisum::digest
