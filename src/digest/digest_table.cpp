#include "digest/digest_table.hpp"

#include <array>
#include <utility>

#include "base/hash_commands.hpp"
#include "digest/digest_engine.hpp"

namespace multisum::digest {
namespace {

// One row per entry of HashCommands, in the same order. Each algorithm comes
// from the library that is fastest for it on common processors: libcrypto's
// MD5 is assembly where libgcrypt's is portable C, the two run SHA-1 and
// SHA-2 at the same speed (libcrypto is chosen so that these rows start
// without initialising libgcrypt), and libgcrypt is the faster for SHA-3.
constexpr std::array<DigestRow, 9> kDigestTable = {{
    {HashCommands[0], &kLibcryptoMd5Engine, 16},
    {HashCommands[1], &kLibcryptoSha1Engine, 20},
    {HashCommands[2], &kLibcryptoSha256Engine, 32},
    {HashCommands[3], &kLibcryptoSha384Engine, 48},
    {HashCommands[4], &kLibcryptoSha512Engine, 64},
    {HashCommands[5], &kGcryptSha3_224Engine, 28},
    {HashCommands[6], &kGcryptSha3_256Engine, 32},
    {HashCommands[7], &kGcryptSha3_384Engine, 48},
    {HashCommands[8], &kGcryptSha3_512Engine, 64},
}};

}  // namespace

const DigestRow* FindDigestRow(std::string_view command) {
  for (const DigestRow& row : kDigestTable) {
    if (row.command == command) return &row;
  }
  return nullptr;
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

std::string DigestOnce(const DigestRow& row, std::string_view bytes) {
  DigestContext context(row);
  context.Write(bytes);
  return context.Finish();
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
