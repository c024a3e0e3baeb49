// White-space trimming of standard input: the whole-buffer reference, and the
// streaming digest that must agree with it for every input and every split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "digest/digest_table.hpp"
#include "digest/stdin_digest.hpp"
#include "digest/white_space.hpp"
#include "reference/utf8_encode.hpp"
#include "reference/whole_buffer.hpp"

namespace multisum::digest {
namespace {

struct TrimCase {
  std::string input;
  std::string trimmed;
};

TEST(TrimWhiteSpace, CutsOnlyUnicodeWhiteSpaceAtBothEnds) {
  const std::string nbsp = "\xC2\xA0", ideographic = "\xE3\x80\x80", bom = "\xEF\xBB\xBF";
  const TrimCase cases[] = {
      {"", ""},
      {"\n", ""},
      {" \t\r\n", ""},
      {ideographic, ""},
      {"abc", "abc"},
      {"abc\n", "abc"},
      {"abc\r\n", "abc"},
      {"  abc\t\n", "abc"},
      {"a b\n", "a b"},
      {"a\n\nb\n", "a\n\nb"},
      {bom + "abc", bom + "abc"},                 // a byte-order mark is no white space
      {"abc" + nbsp, "abc"},                      // U+00A0 at the end goes
      {"abc\xA0", "abc\xA0"},                     // the lone byte A0 is invalid and stays
      {"abc \n\xFF", "abc \n\xFF"},               // an invalid byte stops the trimming
      {"\xFF \n", "\xFF"},
      {std::string("\0abc\0", 5), std::string("\0abc\0", 5)},
      {"\x1C\x1D x \x1E\x1F", "\x1C\x1D x \x1E\x1F"},
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},   // U+200B zero width space stays
      {"\xE1\xA0\x8E" "x", "\xE1\xA0\x8E" "x"},   // U+180E stays
      {"x\xE2\x81\xA0", "x\xE2\x81\xA0"},         // U+2060 stays
      {"x\xE2\x80", "x\xE2\x80"},                 // a cut-short sequence is two invalid bytes
      {"\xE2\x80\xA8x\xE2\x80\xA9", "x"},         // line and paragraph separators
      {"\xC2\x85x\xE1\x9A\x80", "x"},             // next line, ogham space mark
      {"\xE2\x80\xAFx\xE2\x81\x9F", "x"},         // narrow no-break, medium mathematical
      {"\xE0\x80\xA0x", "\xE0\x80\xA0x"},         // overlong space is not space
      {"x\xE2\xE2\x80\x80", "x\xE2"},             // a broken sequence before a real space
      {"\xC2\xC2\xA0", "\xC2"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(TrimWhiteSpace(c.input), c.trimmed) << testing::PrintToString(c.input);
  }
}

TEST(WhiteSpace, RawByteChecksAgreeWithDecodingForEveryCodePoint) {
  int white = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string bytes = utf8::Encode(c);
    const std::size_t expected = IsWhiteSpace(c) ? bytes.size() : 0;
    ASSERT_EQ(WhiteSpaceAt(bytes, 0), expected) << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(WhiteSpaceBefore(bytes, bytes.size()), expected) << std::hex << static_cast<unsigned>(c);
    white += expected != 0;
  }
  EXPECT_EQ(white, 25);
}

// Copies PIECE through DIGEST's read area, as a read of standard input
// would fill it; any split of the input must give the same digest.
void Feed(TrimmingDigest& digest, std::string_view piece) {
  while (!piece.empty()) {
    const std::size_t count = std::min(piece.size(), TrimmingDigest::ReadAreaSize());
    std::memcpy(digest.ReadArea(), piece.data(), count);
    digest.Consume(count);
    piece.remove_prefix(count);
  }
}

class StreamingTrimTest : public ::testing::Test {
 protected:
  static std::string Reference(const std::string& input) {
    return StrHash("sha256sum", TrimWhiteSpace(input));
  }

  // Feeds INPUT in pieces of the given sizes, cycling through them.
  static std::string Streamed(const std::string& input, const std::vector<std::size_t>& sizes) {
    TrimmingDigest digest(*FindCommand("sha256sum"));
    std::size_t position = 0;
    for (std::size_t i = 0; position < input.size(); ++i) {
      const std::size_t size = std::min(sizes[i % sizes.size()], input.size() - position);
      Feed(digest, std::string_view(input).substr(position, size));
      position += size;
    }
    return RenderDigestText(digest.Finish().front());
  }
};

TEST_F(StreamingTrimTest, EverySplitOfMultiByteBoundariesAgrees) {
  const std::string inputs[] = {
      "\xE3\x80\x80" "a\xE2\x80\x80" "b\xC2\xA0",
      "\xC2\xA0\xC2" "\xE2\x80\x8A\xF0\x9F\x98\x80 \xE2\x80",
      "\xE1\x9A\x80\xE1\x9A\xE1\x9A\x80x\xE1\x9A\x80\xE1",
      "x \x80 \xE2\x80\xA8\xC2\x85\xFF\xE2\x80\xA9",
      "\xF4\x8F\xBF\xBF\xE2\x80\xAF\xED\xA0\x80\xE2\x80\xAF",
  };
  for (const std::string& input : inputs) {
    for (std::size_t split = 0; split <= input.size(); ++split) {
      TrimmingDigest digest(*FindCommand("sha256sum"));
      Feed(digest, std::string_view(input).substr(0, split));
      Feed(digest, std::string_view(input).substr(split));
      EXPECT_EQ(RenderDigestText(digest.Finish().front()), Reference(input))
          << testing::PrintToString(input) << " split at " << split;
    }
    EXPECT_EQ(Streamed(input, {1}), Reference(input));
  }
}

// Several rows fed at once, as -also feeds them: each digest is that of
// the trimmed whole under its own row, through the runs of white space
// that fork the contexts and those dropped at the end.
TEST_F(StreamingTrimTest, SeveralRowsEachGetTheTrimmedWhole) {
  const std::string spaces(100 * 1024, ' ');
  const std::string inputs[] = {
      "  a" + spaces + "b" + spaces + "c\xE3\x80\x80\n",
      spaces + "a" + spaces,
      "\n",
  };
  const char* const commands[] = {"sha256sum", "md5sum", "b2sum", "crc32csum"};
  const DigestRow* const more[] = {FindCommand(commands[1]), FindCommand(commands[2]),
                                   FindCommand(commands[3])};
  for (const std::string& input : inputs) {
    TrimmingDigest digest(*FindCommand(commands[0]), more);
    for (std::size_t position = 0; position < input.size(); position += 4099) {
      Feed(digest, std::string_view(input).substr(position, 4099));
    }
    const std::vector<std::string> digests = digest.Finish();
    ASSERT_EQ(digests.size(), std::size(commands));
    for (std::size_t i = 0; i < digests.size(); ++i) {
      EXPECT_EQ(RenderDigestText(digests[i]), StrHash(commands[i], TrimWhiteSpace(input)))
          << commands[i] << ", " << input.size() << " bytes";
    }
  }
}

TEST_F(StreamingTrimTest, LongWhiteSpaceRunsInsideAndAtTheEnds) {
  const std::string spaces(300 * 1024, ' ');
  std::string mixed;
  for (int i = 0; i < 50000; ++i) mixed += "\xE3\x80\x80\t\xC2\xA0";
  const std::string inputs[] = {
      spaces + "a" + spaces + "b" + spaces,
      "a" + mixed + "b",
      "a" + mixed,
      mixed + "a" + mixed + mixed + "\xFF" + mixed,
      spaces,
  };
  for (const std::string& input : inputs) {
    for (auto sizes : {std::vector<std::size_t>{1 << 20}, {4096, 7, 65536 + 3}, {131072}}) {
      EXPECT_EQ(Streamed(input, sizes), Reference(input)) << input.size() << " bytes";
    }
  }
}

// Random inputs drawn from white space, ordinary text, multi-byte
// characters and invalid bytes, fed in random read sizes.
TEST_F(StreamingTrimTest, RandomInputsInRandomReadSizesAgreeWithWholeBufferTrim) {
  const std::string alphabet[] = {" ", "\n", "\t", "\r", "\v", "\f", "a", "z", std::string(1, '\0'),
                                  "\xC2\xA0", "\xC2\x85", "\xE3\x80\x80", "\xE2\x80\x8A",
                                  "\xE1\x9A\x80", "\xE2\x81\x9F", "\xE2\x80\xA8", "\xE2\x80\xAF",
                                  "\xC2", "\xE2", "\xE2\x80", "\x80", "\xA0", "\xFF", "\xF0\x9F",
                                  "\xF0\x9F\x98\x80", "\xEF\xBB\xBF", "\xE2\x80\x8B", "\xC3\xA9"};
  std::mt19937 random(20261215);
  for (int round = 0; round < 3000; ++round) {
    std::string input;
    const int pieces = static_cast<int>(random() % 40);
    const bool long_runs = round % 50 == 0;
    for (int i = 0; i < pieces; ++i) {
      const std::string& piece = alphabet[random() % std::size(alphabet)];
      const int repeat = long_runs ? static_cast<int>(random() % 30000) : 1 + static_cast<int>(random() % 3);
      for (int r = 0; r < repeat; ++r) input += piece;
    }
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 8; ++i) sizes.push_back(1 + random() % (long_runs ? 100000 : 9));
    ASSERT_EQ(Streamed(input, sizes), Reference(input)) << testing::PrintToString(input);
  }
}

}  // namespace
}  // namespace multisum::digest
