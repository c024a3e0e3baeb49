// XXH3 and XXH128 on each set of vectors the processor has, and through the
// engine as the program chooses it, against xxHash's own digests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "base/processor_features.hpp"
#include "digest/digest_engine.hpp"
#include "digest/digest_table.hpp"
#include "digest/xxh3_vectors.hpp"

namespace multisum::digest {
namespace {

constexpr std::size_t kEveryLengthTo = 2048;
constexpr std::size_t kLongLengths[] = {3 * 65536 + 5, (1 << 20) + 13};

// The bytes (k * 7 + 3) & 0xff, for k from 0 to the longest length.
std::string Pattern() {
  std::string bytes(kLongLengths[1], '\0');
  for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 7 + 3) & 0xff);
  return bytes;
}

// Feeds BYTES in pieces of 1, 4, 13, 40 ... bytes, growing to a read's 64 KiB.
void WriteInGrowingPieces(DigestContext& digest, std::string_view bytes) {
  for (std::size_t size = 1; !bytes.empty(); size = std::min<std::size_t>(size * 3 + 1, 65536)) {
    const std::size_t take = std::min(size, bytes.size());
    digest.Write(bytes.substr(0, take));
    bytes.remove_prefix(take);
  }
}

// The digest of the digest texts, one line each, under ROW, of the first
// bytes of Pattern() at every length to 2 KiB, each fed in two halves, and
// at the long lengths, fed in growing pieces. The lengths cross the 240
// bytes beyond which XXH3 runs on vectors, its stripes of 64 bytes, the 256
// that its update keeps back, and the blocks of 1 KiB after which it
// scrambles its accumulators; the long ones run as a file's reads do.
std::string DigestOfLengths(const DigestRow& row) {
  static const std::string message = Pattern();
  const std::string_view bytes(message);
  DigestContext lines(row);
  for (std::size_t length = 0; length <= kEveryLengthTo; ++length) {
    DigestContext halves(row);
    halves.Write(bytes.substr(0, length / 2));
    halves.Write(bytes.substr(length / 2, length - length / 2));
    lines.Write(RenderDigestText(halves.Finish()) + "\n");
  }
  for (const std::size_t length : kLongLengths) {
    DigestContext pieces(row);
    WriteInGrowingPieces(pieces, bytes.substr(0, length));
    lines.Write(RenderDigestText(pieces.Finish()) + "\n");
  }
  return RenderDigestText(lines.Finish());
}

// The expected values are those of xxHash's own tool (xxhsum -H3 and -H2)
// over the same bytes, the digest lines and their digest alike.
TEST(Xxh3Vectors, EachSetTheProcessorHasGivesXxhashsOwnDigests) {
  const struct {
    const char* command;
    Xxh3Update Xxh3VectorSet::*update;
    const char* digest_of_digests;
  } kRows[] = {
      {"xxh3sum", &Xxh3VectorSet::xxh3, "f897527b3e4a3800"},
      {"xxh128sum", &Xxh3VectorSet::xxh128, "23141cb65015732f414a664b6f24d5ac"},
  };
  for (const auto& expected : kRows) {
    const DigestRow& row = *FindCommand(expected.command);
    EXPECT_EQ(DigestOfLengths(row), expected.digest_of_digests) << expected.command;
    for (const Xxh3VectorSet& vectors : kXxh3VectorSets) {
      if (!os::ProcessorHas(vectors.needs)) continue;
      DigestEngine engine = *row.engine;
      engine.write = vectors.*expected.update;
      DigestRow on_vectors = row;
      on_vectors.engine = &engine;
      EXPECT_EQ(DigestOfLengths(on_vectors), expected.digest_of_digests)
          << expected.command << " on " << vectors.name;
    }
  }
}

}  // namespace
}  // namespace multisum::digest
