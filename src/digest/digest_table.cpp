#include "digest/digest_table.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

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
                           length, system_name)                                        \
  {command, tag, other_tag, name, MULTISUM_ENGINE(linked_engine, loaded_engine), length, \
   system_name},
const std::array<DigestRow, kAlgorithmCount> HashCommands = {{
#include "digest/algorithms.def"
}};
#undef MULTISUM_ALGORITHM
#undef MULTISUM_ENGINE

const DigestRow* FindCommand(std::string_view name) {
  for (const DigestRow& row : HashCommands) {
    if (row.command == name) return &row;
  }
  return nullptr;
}

const DigestRow* FindTag(std::string_view tag) {
  if (tag.empty()) return nullptr;
  for (const DigestRow& row : HashCommands) {
    if (row.tag == tag || row.other_tag == tag) return &row;
  }
  return nullptr;
}

std::size_t LongestTag() {
  std::size_t longest = 0;
  for (const DigestRow& row : HashCommands) {
    longest = std::max({longest, row.tag.size(), row.other_tag.size()});
  }
  return longest;
}

DigestContext::DigestContext(const DigestRow& row)
    : state_(row.engine->open()), row_(&row) {}

DigestContext::DigestContext(const DigestContext& other)
    : state_(other.row_->engine->copy(other.state_)), row_(other.row_) {}

DigestContext& DigestContext::operator=(const DigestContext& other) {
  if (this != &other) *this = DigestContext(other);
  return *this;
}

DigestContext::DigestContext(DigestContext&& other) noexcept
    : state_(std::exchange(other.state_, nullptr)), row_(other.row_) {}

DigestContext& DigestContext::operator=(DigestContext&& other) noexcept {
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
  for (const DigestRow& each : HashCommands) ReadyEngines(&each);
}

std::string RenderDigestText(std::string_view digest_bytes) {
  std::string text;
  text.reserve(digest_bytes.size() * 2);
  for (unsigned char byte : digest_bytes) AppendHex(text, byte, 2);
  return text;
}

}  // namespace multisum::digest
