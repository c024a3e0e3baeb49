// The streaming standard-input digest against the digest of the trimmed
// whole: however the input is cut into reads, the two must agree.
//
// The first byte of the input picks the command. Then follows a list of
// pieces. Each piece starts with a header byte: its low six bits give the
// length of the piece's bytes; when both top bits are set, the next two bytes
// give a repeat count, so that a short input can stand for runs of white
// space far longer than the digest holds back in memory. The byte after
// the piece's bytes sets the size of the reads that hand it over, down to
// one byte at a time, the way a slow pipe delivers it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "digest/digest_table.hpp"
#include "digest/stdin_digest.hpp"
#include "reference/whole_buffer.hpp"

namespace {

using multisum::digest::DigestRow;
using multisum::digest::TrimmingDigest;

void Require(bool condition) {
  if (!condition) std::abort();
}

// Bounds that keep one run short while still reaching past both the
// held-back limit and the read area of the digest.
constexpr std::size_t kPieceLimit = 144 * 1024;
constexpr std::size_t kInputLimit = 512 * 1024;

// Takes bytes from the front of the input; past its end, zeros.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool AtEnd() const { return bytes_.empty(); }
  std::uint8_t Byte() {
    if (bytes_.empty()) return 0;
    const auto byte = static_cast<std::uint8_t>(bytes_.front());
    bytes_.remove_prefix(1);
    return byte;
  }
  std::string_view Bytes(std::size_t count) {
    const std::string_view taken = bytes_.substr(0, count);
    bytes_.remove_prefix(taken.size());
    return taken;
  }

 private:
  std::string_view bytes_;
};

std::string NextPiece(Reader& reader) {
  const std::uint8_t header = reader.Byte();
  std::size_t repeats = 1;
  if ((header & 0xC0) == 0xC0) {
    const std::size_t low = reader.Byte();
    repeats = 1 + (low | static_cast<std::size_t>(reader.Byte()) << 8) * 4;
  }
  const std::string_view unit = reader.Bytes(header & 0x3F);
  repeats = std::min(repeats, kPieceLimit / std::max<std::size_t>(unit.size(), 1));
  std::string piece;
  piece.reserve(unit.size() * repeats);
  for (std::size_t i = 0; i < repeats; ++i) piece += unit;
  return piece;
}

// Hands PIECE to DIGEST in reads of the chosen size, each through the read
// area as the standard-input loop does it.
void Deliver(TrimmingDigest& digest, std::string_view piece, std::size_t read_size) {
  while (!piece.empty()) {
    const std::size_t count =
        std::min({piece.size(), read_size, TrimmingDigest::ReadAreaSize()});
    std::memcpy(digest.ReadArea(), piece.data(), count);
    digest.Consume(count);
    piece.remove_prefix(count);
  }
}

// Read sizes from one byte: small ones often, since cuts inside multi-byte
// characters are where the carrying matters, and whole read areas too.
std::size_t ReadSize(std::uint8_t choice) {
  if (choice < 200) return 1 + choice % 8;
  if (choice < 250) return 1 + (choice - 200) * 997;
  return TrimmingDigest::ReadAreaSize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader reader(std::string_view(reinterpret_cast<const char*>(data), size));
  const DigestRow& row =
      multisum::digest::HashCommands[reader.Byte() % multisum::digest::HashCommands.size()];
  TrimmingDigest digest(row);
  std::string whole;
  while (!reader.AtEnd() && whole.size() < kInputLimit) {
    const std::string piece = NextPiece(reader);
    // Long runs go over in at most a few hundred reads, which keeps a run
    // fast; short pieces are where a cut inside a character can happen.
    const std::size_t read_size = std::max(ReadSize(reader.Byte()), piece.size() / 256);
    Deliver(digest, piece, read_size);
    whole += piece;
  }
  const std::string streamed = multisum::digest::RenderDigestText(digest.Finish().front());
  const std::string expected =
      multisum::digest::DigestTextOf(row, multisum::digest::TrimWhiteSpace(whole));
  Require(streamed == expected);
  return 0;
}
