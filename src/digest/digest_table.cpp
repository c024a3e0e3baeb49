#include "digest/digest_table.hpp"

#include <gcrypt.h>

#include <array>
#include <cstdlib>
#include <utility>

#include "base/hash_commands.hpp"

namespace multisum::digest {
namespace {

// One row per entry of HashCommands, in the same order.
constexpr std::array<DigestRow, 9> kDigestTable = {{
    {HashCommands[0], GCRY_MD_MD5, 16},
    {HashCommands[1], GCRY_MD_SHA1, 20},
    {HashCommands[2], GCRY_MD_SHA256, 32},
    {HashCommands[3], GCRY_MD_SHA384, 48},
    {HashCommands[4], GCRY_MD_SHA512, 64},
    {HashCommands[5], GCRY_MD_SHA3_224, 28},
    {HashCommands[6], GCRY_MD_SHA3_256, 32},
    {HashCommands[7], GCRY_MD_SHA3_384, 48},
    {HashCommands[8], GCRY_MD_SHA3_512, 64},
}};

gcry_md_hd_t OpenHandle(int algorithm) {
  gcry_md_hd_t handle = nullptr;
  // Opening fails only when memory runs out, where no digest can be had.
  if (gcry_md_open(&handle, algorithm, 0) != 0) std::abort();
  return handle;
}

gcry_md_hd_t CopyHandle(void* source) {
  gcry_md_hd_t copy = nullptr;
  if (gcry_md_copy(&copy, static_cast<gcry_md_hd_t>(source)) != 0) std::abort();
  return copy;
}

}  // namespace

void InitialiseDigests() {
  gcry_check_version(GCRYPT_VERSION);
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}

const DigestRow* FindDigestRow(std::string_view command) {
  for (const DigestRow& row : kDigestTable) {
    if (row.command == command) return &row;
  }
  return nullptr;
}

DigestContext::DigestContext(const DigestRow& row)
    : handle_(OpenHandle(row.algorithm)), row_(&row) {}

DigestContext::DigestContext(const DigestContext& other)
    : handle_(CopyHandle(other.handle_)), row_(other.row_) {}

DigestContext& DigestContext::operator=(const DigestContext& other) {
  if (this != &other) *this = DigestContext(other);
  return *this;
}

DigestContext::DigestContext(DigestContext&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), row_(other.row_) {}

DigestContext& DigestContext::operator=(DigestContext&& other) noexcept {
  std::swap(handle_, other.handle_);
  std::swap(row_, other.row_);
  return *this;
}

DigestContext::~DigestContext() {
  if (handle_ != nullptr) gcry_md_close(static_cast<gcry_md_hd_t>(handle_));
}

void DigestContext::Write(const void* bytes, std::size_t size) {
  gcry_md_write(static_cast<gcry_md_hd_t>(handle_), bytes, size);
}

std::string DigestContext::Finish() {
  auto handle = static_cast<gcry_md_hd_t>(handle_);
  const unsigned char* bytes = gcry_md_read(handle, row_->algorithm);
  return std::string(reinterpret_cast<const char*>(bytes), row_->length);
}

std::string DigestOnce(const DigestRow& row, std::string_view bytes) {
  std::string digest(row.length, '\0');
  gcry_md_hash_buffer(row.algorithm, digest.data(), bytes.data(), bytes.size());
  return digest;
}

std::string RenderDigestText(std::string_view digest_bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest_bytes.size() * 2);
  for (unsigned char byte : digest_bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

}  // namespace multisum::digest
