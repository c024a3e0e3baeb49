/*
 * Expands the algorithm list into one constant table, which lookups by command or tag scan in
 * order. Rows for shorter digests are derived from it on first use and live until the program
 * exits, so row pointers can be kept freely. A DigestContext owns one engine state and sends each
 * operation through the engine of the row it was opened with. That row also fixes the digest's
 * length, both when the state is opened and when it is finished.
 */
#include "digest/digest_table.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/hex.hpp"
#include "digest/digest_engine.hpp"

namespace multisum::digest {

// Each row's engine for how this build reaches the digest libraries.
#if MULTISUM_LOAD_DIGEST_LIBRARIES
#define MULTISUM_ENGINE(linked_engine, loaded_engine) &loaded_engine
#else
#define MULTISUM_ENGINE(linked_engine, loaded_engine) &linked_engine
#endif

#define MULTISUM_ALGORITHM(command, tag, other_tag, name, linked_engine, loaded_engine, \
                           length, system_name, linked_library, loaded_library, form)   \
  {command, tag, other_tag, name, MULTISUM_ENGINE(linked_engine, loaded_engine), length, \
   system_name, form},
const std::array<DigestRow, kAlgorithmCount> HashCommands = {{
#include "digest/algorithms.def"
}};
#undef MULTISUM_ALGORITHM
#undef MULTISUM_ENGINE

namespace {

// The rows of the shorter lengths of one row of the form kLengthOption, by
// length in bytes less one, with the tags they name: made once, at the
// first that is asked for, and kept for the run, as lines point at them.
struct ShorterRows {
  // Sized once and never grown: the rows hold views into these strings, which a reallocation could
  // leave dangling.
  std::vector<std::string> tags;
  std::vector<DigestRow> rows;

  // Each row starts as a copy of the full one, so command, engine and form carry over. With a
  // 64-byte BLAKE2b row, length 32 lands at index 31 with the tag "BLAKE2b-256". The last entry
  // stays an unchanged copy, which WithLength never hands out.
  explicit ShorterRows(const DigestRow& full) : tags(full.length), rows(full.length, full) {
    for (std::size_t length = 1; length < full.length; ++length) {
      DigestRow& row = rows[length - 1];
      tags[length - 1] = std::string(full.tag) + "-" + std::to_string(length * 8);
      row.tag = tags[length - 1];
      row.other_tag = {};
      row.length = length;
    }
  }
};

// The static's initializer runs once even when threads race to it. The result is null for a row of
// another form, so callers check the form first.
const ShorterRows* ShorterRowsOf(const DigestRow& row) {
  static const auto all = [] {
    std::array<std::unique_ptr<const ShorterRows>, kAlgorithmCount> made;
    for (std::size_t i = 0; i < kAlgorithmCount; ++i) {
      if (HashCommands[i].form == kLengthOption) {
        made[i] = std::make_unique<const ShorterRows>(HashCommands[i]);
      }
    }
    return made;
  }();
  const DigestRow& full = FullLength(row);
  // The distance from the table's start is the index, which holds only for a row inside the table;
  // hence FullLength first.
  return all[static_cast<std::size_t>(&full - HashCommands.data())].get();
}

// The length in bytes that "-BITS" after a tag names: a multiple of 8 from
// 8 to MOST bytes, written without a leading zero; 0 for any other text.
std::size_t LengthOfTagSuffix(std::string_view suffix, std::size_t most) {
  if (!suffix.starts_with('-') || suffix.size() < 2 || suffix[1] == '0') return 0;
  std::size_t bits = 0;
  const char* end = suffix.data() + suffix.size();
  const auto [stop, error] = std::from_chars(suffix.data() + 1, end, bits);
  // With a most of 64, "-256" gives 32, while "-12" is no whole number of bytes and "-520" is too
  // long. Trailing characters leave stop short of end, and a number too large for size_t sets
  // error.
  if (error != std::errc() || stop != end || bits % 8 != 0 || bits > most * 8) return 0;
  return bits / 8;
}

std::size_t DecimalDigits(std::size_t value) { return std::to_string(value).size(); }

}  // namespace

const DigestRow* FindCommand(std::string_view name) {
  for (const DigestRow& row : HashCommands) {
    if (row.command == name) return &row;
  }
  return nullptr;
}

const DigestRow* FindTag(std::string_view tag) {
  // Rows without another tag hold an empty one, which an empty TAG would match.
  if (tag.empty()) return nullptr;
  for (const DigestRow& row : HashCommands) {
    if (row.tag == tag || row.other_tag == tag) return &row;
    if (row.form == kLengthOption && tag.starts_with(row.tag)) {
      const std::size_t length = LengthOfTagSuffix(tag.substr(row.tag.size()), row.length);
      // An unusable suffix does not end the search: a later row may still carry the tag.
      if (length != 0) return WithLength(row, length);
    }
  }
  return nullptr;
}

const DigestRow* WithLength(const DigestRow& row, std::size_t length) {
  const DigestRow& full = FullLength(row);
  // Tested before the form, so that every row accepts its own full length.
  if (length == full.length) return &full;
  if (full.form != kLengthOption || length == 0 || length > full.length) return nullptr;
  return &ShorterRowsOf(full)->rows[length - 1];
}

const DigestRow& FullLength(const DigestRow& row) {
  // Table rows are recognized by address. A derived row lies outside the table and finds its full
  // row through the command they share.
  if (&row >= HashCommands.data() && &row < HashCommands.data() + HashCommands.size()) {
    return row;
  }
  return *FindCommand(row.command);
}

std::size_t LongestTag() {
  std::size_t longest = 0;
  for (const DigestRow& row : HashCommands) {
    longest = std::max({longest, row.tag.size(), row.other_tag.size()});
    if (row.form == kLengthOption) {
      // The full length has the most digits: 64 bytes make 512 bits, so a tag of 7 characters
      // counts 7 + 1 + 3 = 11.
      longest = std::max(longest, row.tag.size() + 1 + DecimalDigits(row.length * 8));
    }
  }
  return longest;
}

DigestContext::DigestContext(const DigestRow& row)
    : state_(row.engine->open(row.length)), row_(&row) {}

DigestContext::DigestContext(const DigestContext& other)
    : state_(other.row_->engine->copy(other.state_)), row_(other.row_) {}

DigestContext& DigestContext::operator=(const DigestContext& other) {
  // The temporary takes the fresh copy, the move assignment swaps it in, and the temporary's
  // destructor closes the old state.
  if (this != &other) *this = DigestContext(other);
  return *this;
}

// The source keeps its row but loses its state, so it may only be destroyed or assigned to.
DigestContext::DigestContext(DigestContext&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), row_(other.row_) {}

DigestContext& DigestContext::operator=(DigestContext&& other) noexcept {
  // The state held until now passes to the other context, which closes it when destroyed.
  std::swap(state_, other.state_);
  std::swap(row_, other.row_);
  return *this;
}

DigestContext::~DigestContext() {
  if (state_ != nullptr) row_->engine->close(state_);
}

void DigestContext::Write(const void* bytes, std::size_t size) {
  row_->engine->write(state_, bytes, size);
}

std::string DigestContext::Finish() {
  std::string digest(row_->length, '\0');
  row_->engine->finish(state_, reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

void ReadyEngines(const DigestRow* row) {
  if (row != nullptr) {
    // A state opened and closed: the engine loads what it needs on its
    // first Open and keeps it.
    static_cast<void>(DigestContext(*row));
    return;
  }
  // Each nested call gets a row and returns above, so this goes one level deep.
  for (const DigestRow& each : HashCommands) ReadyEngines(&each);
}

std::size_t OneJobReadSize(const DigestRow& row) {
  constexpr std::size_t kDefaultReadSize = 8192;
  return row.engine->one_job_read_size != 0 ? row.engine->one_job_read_size : kDefaultReadSize;
}

std::string RenderDigestText(std::string_view digest_bytes) {
  std::string text;
  text.reserve(digest_bytes.size() * 2);
  for (unsigned char byte : digest_bytes) AppendHex(text, byte, 2);
  return text;
}

}  // namespace multisum::digest
