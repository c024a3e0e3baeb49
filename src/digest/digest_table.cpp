/*
 * Finds algorithm rows by command name or tag and computes digests through the engine each row
 * points to. A DigestContext owns one engine state: it opens or copies it, feeds it in Write,
 * takes the raw digest in Finish and closes it at the end. RenderDigestText then turns raw bytes
 * into hex.
 */
#include "digest/digest_table.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "digest/digest_engine.hpp"

namespace multisum::digest {

// Turns each entry of the included list into one row, so it must be defined before the include.
// More entries than kAlgorithmCount do not compile.
#define MULTISUM_ALGORITHM(command, tag, engine, length, system_name) \
  {command, tag, &engine, length, system_name},
const std::array<DigestRow, kAlgorithmCount> HashCommands = {{
#include "digest/algorithms.def"
}};
#undef MULTISUM_ALGORITHM

const DigestRow* FindCommand(std::string_view name) {
  for (const DigestRow& row : HashCommands) {
    if (row.command == name) return &row;
  }
  return nullptr;
}

namespace {

// "SHA2-256" for "SHA256": the other spelling of a SHA-2 tag, or empty for a
// tag of any other family.
std::string OtherSha2Spelling(std::string_view tag) {
  // "SHA256" has six characters and only digits from index 3 on; "SHA1" fails on its length.
  const bool sha2 = tag.size() == 6 && tag.starts_with("SHA") &&
                    tag.find_first_not_of("0123456789", 3) == std::string_view::npos;
  return sha2 ? "SHA2-" + std::string(tag.substr(3)) : std::string();
}

// Every spelling of every tag with its row, made once: lists name a tag on
// each line.
const std::vector<std::pair<std::string, const DigestRow*>>& TagSpellings() {
  // Filled on the first call. The row pointers stay good because HashCommands is a constant array
  // that never moves.
  static const std::vector<std::pair<std::string, const DigestRow*>> spellings = [] {
    std::vector<std::pair<std::string, const DigestRow*>> all;
    for (const DigestRow& row : HashCommands) {
      all.emplace_back(std::string(row.tag), &row);
      if (std::string other = OtherSha2Spelling(row.tag); !other.empty()) {
        all.emplace_back(std::move(other), &row);
      }
    }
    return all;
  }();
  return spellings;
}

}  // namespace

const DigestRow* FindTag(std::string_view tag) {
  for (const auto& [spelling, row] : TagSpellings()) {
    if (spelling == tag) return row;
  }
  return nullptr;
}

std::size_t LongestTag() {
  std::size_t longest = 0;
  for (const auto& spelling : TagSpellings()) longest = std::max(longest, spelling.first.size());
  return longest;
}

DigestContext::DigestContext(const DigestRow& row)
    : state_(row.engine->open()), row_(&row) {}

DigestContext::DigestContext(const DigestContext& other)
    : state_(other.row_->engine->copy(other.state_)), row_(other.row_) {}

DigestContext& DigestContext::operator=(const DigestContext& other) {
  // The copy is made first and then swapped in, so the temporary closes the old state.
  if (this != &other) *this = DigestContext(other);
  return *this;
}

// The source is left with a null state, which its destructor skips; it must not be written to or
// finished.
DigestContext::DigestContext(DigestContext&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), row_(other.row_) {}

DigestContext& DigestContext::operator=(DigestContext&& other) noexcept {
  // State and row move together, since a state must be closed by the engine that opened it. The
  // old state goes to the other object, which closes it later.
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
  // The engine writes straight into this buffer, so the row's length must match what it stores.
  std::string digest(row_->length, '\0');
  row_->engine->finish(state_, reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

std::string RenderDigestText(std::string_view digest_bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest_bytes.size() * 2);
  // Unsigned, so that a byte above 0x7F still gives an index from 0 to 15: 0xC3 gives c, then 3.
  for (unsigned char byte : digest_bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace multisum::digest
