// The table of the algorithms, the incremental digest through which the
// program digests bytes, and the rendering of digest bytes as text.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace multisum::digest {

struct DigestEngine;

// How a row's checksum lines are written (see algorithms.def).
enum class LineForm {
  kPlainLines,     // "HEX  NAME" unless tags are asked for
  kLengthOption,   // the same, and -l may choose a shorter digest
  kTaggedLines,    // tagged unless plain lines are asked for
};
using enum LineForm;

struct DigestRow {
  std::string_view command;    // the name that selects the algorithm
  std::string_view tag;        // its name in a tagged checksum line
  std::string_view other_tag;  // another name a list may tag it with; empty for none
  std::string_view name;       // the algorithm's name in the documents ("SHA-256")
  const DigestEngine* engine;  // the library code that computes it in this build
  std::size_t length;          // digest length in bytes
  bool system_name;            // whether the system's own tools carry the command name
  LineForm form;
};

#define MULTISUM_ALGORITHM(command, tag, other_tag, name, linked_engine, loaded_engine, \
                           length, system_name, linked_library, loaded_library, form)   \
  +1
inline constexpr std::size_t kAlgorithmCount = 0
#include "digest/algorithms.def"
    ;
#undef MULTISUM_ALGORITHM

// Every row, in the fixed order of the commands.
extern const std::array<DigestRow, kAlgorithmCount> HashCommands;

// The first row whose command equals NAME byte for byte; nullptr for any
// other name, the empty one included.
const DigestRow* FindCommand(std::string_view name);

// The row that TAG names in a tagged checksum line, compared byte for byte
// with each row's tag and other tag ("SHA2-256"), or for a row whose length
// -l chooses, with its tag and "-BITS" ("BLAKE2b-256", "BLAKE2b-512": the
// row of that length, see WithLength). Null for any other tag.
const DigestRow* FindTag(std::string_view tag);

// The length of the longest tag that FindTag knows, other tags and lengths
// included.
std::size_t LongestTag();

// The row of ROW's algorithm with digests of LENGTH bytes: ROW itself at
// its own length; for a row of the form kLengthOption and a LENGTH from 1
// to its own, a row of the same command whose tag names the length in bits
// ("BLAKE2b-256"), kept for the whole run; null otherwise.
const DigestRow* WithLength(const DigestRow& row, std::size_t length);

// The row at full length of ROW, which WithLength may have made.
const DigestRow& FullLength(const DigestRow& row);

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

// Readies on the calling thread what ROW's engine needs before its first
// digest, every row's when ROW is null: where the build loads the digest
// libraries, the library that the first state of one of its engines would
// load (library_functions.hpp). A mode that digests calls it before it
// opens any file or starts any worker: the loader needs a descriptor of its
// own for a moment, which a run under a low limit may not have once its
// files are open, and which a worker, reading files on a descriptor table
// of its own, may never have.
void ReadyEngines(const DigestRow* row);

// The bytes a run of one job reads at a time under ROW: 8192, or more for
// an engine that the read calls would hold back (digest_engine.hpp).
std::size_t OneJobReadSize(const DigestRow& row);

// Lowercase hexadecimal, two characters per byte, high four bits first.
std::string RenderDigestText(std::string_view digest_bytes);

}  // namespace multisum::digest
