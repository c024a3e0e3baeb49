// Every digest of the table against the published example vectors.
#include <gtest/gtest.h>

#include <string>

#include "digest/digest_engine.hpp"
#include "digest/digest_table.hpp"
#include "digest/reflected_crc.hpp"
#include "reference/whole_buffer.hpp"

namespace multisum::digest {
namespace {

// 56 bytes, or 448 bits. MD5, SHA-1 and SHA-256 append at least 9 bytes of padding, and 56 + 9 =
// 65 exceeds their 64-byte block, so the padding runs into a second one.
const std::string kMessage448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// 112 bytes, or 896 bits: the same edge for SHA-384 and SHA-512, whose padding takes at least 17
// bytes, as 112 + 17 = 129 exceeds a block of 128.
const std::string kMessage896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
    "lmnopqrsmnopqrstnopqrstu";
// Many blocks in a row. A million is 15625 times 64, so for 64-byte blocks the message ends
// exactly on an edge and the padding fills a block of its own.
const std::string kMillionA(1000000, 'a');

// The message is held by pointer, so the rows share one copy of the million bytes.
struct Vector {
  const char* command;
  const std::string* message;
  const char* digest_text;
};

const std::string kEmpty;
const std::string kAbc = "abc";
const std::string kCheck = "123456789";  // the CRCs' check value is of these bytes

// The CRC examples of the iSCSI standard (32 bytes) and of NVMe's protection
// information (4 KiB): zeros, ones, bytes counting up and counting down.
std::string Counting(std::size_t size, bool up) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<char>(up ? i & 0xff : (size - 1 - i) & 0xff);
  }
  return bytes;
}
const std::string kZeros32(32, '\0');
const std::string kOnes32(32, '\xff');
const std::string kUp32 = Counting(32, true);
const std::string kDown32 = Counting(32, false);
const std::string kZeros4K(4096, '\0');
const std::string kOnes4K(4096, '\xff');
const std::string kUp4K = Counting(4096, true);
const std::string kDown4K = [] {
  std::string bytes = Counting(4096, true);
  for (char& byte : bytes) byte = static_cast<char>(~byte);
  return bytes;
}();

const Vector kVectors[] = {
    {"md5sum", &kEmpty, "d41d8cd98f00b204e9800998ecf8427e"},
    {"md5sum", &kAbc, "900150983cd24fb0d6963f7d28e17f72"},
    {"md5sum", &kMillionA, "7707d6ae4e027c70eea2a935c2296f21"},
    {"sha1sum", &kEmpty, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"sha1sum", &kAbc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"sha1sum", &kMessage448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"sha1sum", &kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"sha256sum", &kEmpty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"sha256sum", &kAbc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"sha256sum", &kMessage448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"sha256sum", &kMillionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"sha384sum", &kEmpty,
     "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
    {"sha384sum", &kAbc,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {"sha384sum", &kMessage896,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    {"sha384sum", &kMillionA,
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
    {"sha512sum", &kEmpty,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f"
     "63b931bd47417a81a538327af927da3e"},
    {"sha512sum", &kAbc,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
     "454d4423643ce80e2a9ac94fa54ca49f"},
    {"sha512sum", &kMessage896,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
     "c7d329eeb6dd26545e96e55b874be909"},
    {"sha512sum", &kMillionA,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31b"
     "eb009c5c2c49aa2e4eadb217ad8cc09b"},
    {"sha3sum224", &kEmpty, "6b4e03423667dbb73b6e15454f0eb1abd4597f9a1b078e3f5b5a6bc7"},
    {"sha3sum224", &kAbc, "e642824c3f8cf24ad09234ee7d3c766fc9a3a5168d0c94ad73b46fdf"},
    {"sha3sum224", &kMessage448, "8a24108b154ada21c9fd5574494479ba5c7e7ab76ef264ead0fcce33"},
    {"sha3sum224", &kMillionA, "d69335b93325192e516a912e6d19a15cb51c6ed5c15243e7a7fd653c"},
    {"sha3sum256", &kEmpty, "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a"},
    {"sha3sum256", &kAbc, "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532"},
    {"sha3sum256", &kMessage448, "41c0dba2a9d6240849100376a8235e2c82e1b9998a999e21db32dd97496d3376"},
    {"sha3sum256", &kMillionA, "5c8875ae474a3634ba4fd55ec85bffd661f32aca75c6d699d0cdcb6c115891c1"},
    {"sha3sum384", &kEmpty,
     "0c63a75b845e4f7d01107d852e4c2485c51a50aaaa94fc61995e71bbee983a2ac3713831264adb47fb6bd1e058d5f004"},
    {"sha3sum384", &kAbc,
     "ec01498288516fc926459f58e2c6ad8df9b473cb0fc08c2596da7cf0e49be4b298d88cea927ac7f539f1edf228376d25"},
    {"sha3sum384", &kMillionA,
     "eee9e24d78c1855337983451df97c8ad9eedf256c6334f8e948d252d5e0e76847aa0774ddb90a842190d2c558b4b8340"},
    {"sha3sum512", &kEmpty,
     "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558"
     "f500199d95b6d3e301758586281dcd26"},
    {"sha3sum512", &kAbc,
     "b751850b1a57168a5693cd924b6b096e08f621827444f70d884f5d0240d2712e10e116e9192af3c91a7ec57647e39340"
     "57340b4cf408d5a56592f8274eec53f0"},
    {"sha3sum512", &kMillionA,
     "3c3a876da14034ab60627c077bb98f7e120a2a5370212dffb3385a18d4f38859ed311d0a9d5141ce9cc5c66ee689b266"
     "a8aa18ace8282a0e0db596c90b0a7b87"},
    // BLAKE2b at its full length: RFC 7693's example and the empty message.
    {"b2sum", &kEmpty,
     "786a02f742015903c6c6fd852552d272912f4740e15847618a86e217f71f5419d25e1031afee585313896444934e"
     "b04b903a685b1448b755d56f701afe9be2ce"},
    {"b2sum", &kAbc,
     "ba80a53f981c4d0d6a2797b69f12f6e94c212f14685ac4b74b12bb6fdbffa2d17d87c5392aab792dc252d5de4533"
     "cc9518d38aa8dbf1925ab92386edd4009923"},
    // xxHash's own values for the empty input (seed 0), and of "abc".
    {"xxh32sum", &kEmpty, "02cc5d05"},
    {"xxh32sum", &kAbc, "32d153ff"},
    {"xxh64sum", &kEmpty, "ef46db3751d8e999"},
    {"xxh64sum", &kAbc, "44bc2cf5ad770999"},
    {"xxh3sum", &kEmpty, "2d06800538d394c2"},
    {"xxh3sum", &kAbc, "78af5f94892f3950"},
    {"xxh128sum", &kEmpty, "99aa06d3014798d86001c324468d497f"},
    {"xxh128sum", &kAbc, "06b05ab6733a618578af5f94892f3950"},
    // The check values, and the published examples.
    {"crc32csum", &kEmpty, "00000000"},
    {"crc32csum", &kCheck, "e3069283"},
    {"crc32csum", &kZeros32, "8a9136aa"},
    {"crc32csum", &kOnes32, "62a8ab43"},
    {"crc32csum", &kUp32, "46dd794e"},
    {"crc32csum", &kDown32, "113fdb5c"},
    {"crc64nvmesum", &kEmpty, "0000000000000000"},
    {"crc64nvmesum", &kCheck, "ae8b14860a799888"},
    {"crc64nvmesum", &kZeros4K, "6482d367eb22b64e"},
    {"crc64nvmesum", &kOnes4K, "c0ddba7302eca3ac"},
    {"crc64nvmesum", &kUp4K, "3e729f5f6750449c"},
    {"crc64nvmesum", &kDown4K, "9a2df64b8e9e517e"},
};

TEST(Digest, PublishedVectorsInBothFormsAndFeedings) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(std::string(v.command) + " of " + std::to_string(v.message->size()) + " bytes");
    // The result is used without a check, so each command in kVectors must name a row of the
    // table.
    const DigestRow& row = *FindCommand(v.command);
    // The one-call form comes first, then a context fed in one write, then one fed in pieces; all
    // three must agree with the published text.
    EXPECT_EQ(StrHash(v.command, *v.message), v.digest_text);
    DigestContext whole(row);
    whole.Write(*v.message);
    EXPECT_EQ(RenderDigestText(whole.Finish()), v.digest_text);
    // Uneven blocks, an empty one among them, give the same digest.
    DigestContext pieces(row);
    std::string_view rest(*v.message);
    // The sizes run 1, 4, 13, 40, 121 and so on, cut to what is left: 56 bytes go in as 1, 4, 13
    // and 38. They drift across the block edges instead of lining up with them. An empty message
    // skips the loop, so its context is finished without a single write.
    for (std::size_t size = 1; !rest.empty(); size = size * 3 + 1) {
      const std::size_t take = std::min(size, rest.size());
      pieces.Write(rest.substr(0, take));
      // A write of no bytes between two pieces must leave the state as it was.
      pieces.Write("", 0);
      rest.remove_prefix(take);
    }
    EXPECT_EQ(RenderDigestText(pieces.Finish()), v.digest_text);
  }
}

// Each row, a later one too, is the one its command, its tag and its other
// tag select, and its engine gives digests of the length the row states.
TEST(Digest, EveryRowIsSelectedByItsNamesAndDigestsToItsLength) {
  for (const DigestRow& row : HashCommands) {
    SCOPED_TRACE(std::string(row.command));
    EXPECT_EQ(FindCommand(row.command), &row);
    EXPECT_EQ(FindTag(row.tag), &row);
    if (!row.other_tag.empty()) {
      EXPECT_EQ(FindTag(row.other_tag), &row);
    }
    EXPECT_EQ(DigestTextOf(row, "").size(), row.length * 2);
  }
}

TEST(Digest, NamesOutsideTheTableSelectNoRow) {
  // Near misses: other letter case, a missing "sum", blanks at either end, an extension, and names
  // of the same style that have no row. The lookup must neither trim nor fold what it is given.
  for (const char* name : {"MD5SUM", "md5", "sha3-256sum", "sha224sum", " md5sum", "md5sum ", "",
                           "sha3sum256.exe", "sha256"}) {
    EXPECT_EQ(FindCommand(name), nullptr) << name;
  }
}

// A row without another tag answers to its tag alone, and no tag to its
// command name or another case.
TEST(Digest, TagsOutsideTheTableSelectNoRow) {
  for (const char* tag : {"", "sha256", "SHA2-1", "SHA2-MD5", "SHA2-", "SHA2-3-256", "SHA3_256",
                          "SHA256 ", "sha256sum"}) {
    EXPECT_EQ(FindTag(tag), nullptr) << tag;
  }
}

TEST(Digest, ForkedContextContinuesIndependentlyForEveryCommand) {
  for (const DigestRow& row : HashCommands) {
    const std::string_view command = row.command;
    SCOPED_TRACE(std::string(command));
    DigestContext original(row);
    original.Write("ab");
    // Copied after "ab", so both contexts share that beginning and must part from here on.
    DigestContext fork = original;
    fork.Write("c");
    // Written after the fork has taken its "c": if the two shared their state, the digests would
    // come out as those of "abcx".
    original.Write("x");
    DigestContext assigned(row);
    // Gives the target a state of its own, so that an assignment which failed to replace it would
    // show up in the digest.
    assigned.Write("zzz");
    assigned = fork;  // replaces the state written so far
    // The fork is finished first, which must disturb neither the original nor the context assigned
    // from it.
    EXPECT_EQ(RenderDigestText(fork.Finish()), StrHash(command, "abc"));
    EXPECT_EQ(RenderDigestText(original.Finish()), StrHash(command, "abx"));
    EXPECT_EQ(RenderDigestText(assigned.Finish()), StrHash(command, "abc"));
  }
}

TEST(DigestText, RendersLowercaseWithLeadingZeros) {
  // The length is given because the first byte is zero and would end the string. 0x00 and 0x0a
  // need their leading zero, and 0xff and 0xab are negative where char is signed, so they show
  // whether a byte is widened without its sign.
  EXPECT_EQ(RenderDigestText(std::string("\x00\x0a\xff\x10\xab", 5)), "000aff10ab");
  EXPECT_EQ(RenderDigestText(""), "");
}

// The digest of the digest texts, one line each, of every length from 0 to
// 300 bytes of (k * 7 + 3) & 0xff, each fed in two pieces, under ROW.
std::string DigestOfEveryLength(const DigestRow& row) {
  DigestContext lines(row);
  std::string message;
  for (int length = 0; length <= 300; ++length) {
    DigestContext pieces(row);
    pieces.Write(std::string_view(message).substr(0, message.size() / 2));
    pieces.Write(std::string_view(message).substr(message.size() / 2));
    lines.Write(RenderDigestText(pieces.Finish()) + "\n");
    message += static_cast<char>((length * 7 + 3) & 0xff);
  }
  return RenderDigestText(lines.Finish());
}

// ROW with another engine of the same algorithm.
DigestRow WithEngine(const DigestRow& row, const DigestEngine& engine) {
  DigestRow other = row;
  other.engine = &engine;
  return other;
}

// Every length from 0 to 300 bytes, each fed in two pieces, crosses each
// engine's block (64 or 128 bytes for MD5, SHA-1, SHA-2 and BLAKE2b, 72 to
// 144 for SHA-3, 16 to 256 for xxHash, 8 for the CRCs) and the edges where
// the padding takes a block of its own. The digest texts of all of them, one
// line each, are digested once more; the expected results come from other
// implementations: Python's hashlib,
//   b"".join(hashlib.new(name, bytes((k * 7 + 3) & 0xff for k in range(n)))
//            .hexdigest().encode() + b"\n" for n in range(301))
// digested with hashlib.new(name) again (BLAKE2b with its digest_size);
// xxHash's own tool (xxhsum -H0 to -H3) over the same bytes written to
// files; and for the CRCs a plain loop over each bit.
TEST(Digest, EveryLengthAcrossTheBlockEdges) {
  const struct {
    const char* command;
    const char* digest_of_digests;
  } kRows[] = {
      {"md5sum", "16da7228aab7ebe8798636cec726f425"},
      {"sha1sum", "769c78713cc80c12f8966de67867ef07cdc43440"},
      {"sha256sum", "3577e43d62701c38b95a0e78fdd354070899d33749149e50e8bf4729d714f039"},
      {"sha384sum",
       "2230b10a7638d7c119916d724ebc5953025256c88980b583520301254693b8543fae3852c93f7969116fd46803d10498"},
      {"sha512sum",
       "2eb6f926c5fe878054f2cf447f051518bedf97e5e6355bf44edaba2ef8f1f8ab2d75291ca1c47cf4d37c79f6686c6ae0"
       "cb29c736e9330bc653110d72521833b0"},
      {"sha3sum224", "488171d87f36e7b3f140a5fa99dc48257de9f465f9e03542de0b610f"},
      {"sha3sum256", "aecc9d64ab1b4e5e13db7b7d07d5bf2ec9b4c670e8242582812e40ad6f919dab"},
      {"sha3sum384",
       "c9c3ff704ad1cac6f80cdbc73963485a515dc9e13235e4f308ab47678f3008d9ce2c1f73b30b6c249bc0f03170dd2725"},
      {"sha3sum512",
       "06ca1441bfe299fcc522e752bbcfb5fbb25a4230addfbcee50fe25b3986a6fe660f8984189deca844d00c0da64c8b900"
       "ea119f0d236913f1bf696efb7f3ed816"},
      {"b2sum",
       "8eba0b72b1ab28f6fbb252a354c0af2991a0e5842a84281b4cf592fe62eddc0eab8ef2f19273e3bd4ba557499fe3"
       "4be59ccb2818daa967b7907982c637c44384"},
      {"xxh32sum", "3ba9ab61"},
      {"xxh64sum", "c4e64bf93677742f"},
      {"xxh3sum", "3db79df7e7d381ef"},
      {"xxh128sum", "a541fc39c864135044e108dc1235f20f"},
      {"crc32csum", "9a44851d"},
      {"crc64nvmesum", "cb2333b6c226d687"},
  };
  for (const auto& expected : kRows) {
    EXPECT_EQ(DigestOfEveryLength(*FindCommand(expected.command)), expected.digest_of_digests)
        << expected.command;
  }
}

// The shorter BLAKE2b digests, and the own engine that stands in where a
// build has no library for it, over the same lengths.
TEST(Digest, EveryLengthAcrossTheBlockEdgesInTheOwnEngines) {
  const DigestRow& b2sum = *FindCommand("b2sum");
  EXPECT_EQ(DigestOfEveryLength(*WithLength(b2sum, 32)),
            "0651e450071389350806164b9f74a2085162df97721feefca4fd5de0a972faa0");
  EXPECT_EQ(DigestOfEveryLength(*WithLength(b2sum, 1)), "85");
  EXPECT_EQ(DigestOfEveryLength(WithEngine(*FindCommand("crc32csum"), kOwnCrc32cEngine)),
            "9a44851d");
}

// The tables that processors without a CRC32 instruction use, against the
// check values.
TEST(Digest, TableCrcsGiveTheCheckValues) {
  const auto* check = reinterpret_cast<const unsigned char*>(kCheck.data());
  EXPECT_EQ(~(ReflectedCrc<std::uint32_t, 0x82F63B78>::Update(~0u, check, kCheck.size())),
            0xE3069283u);
  EXPECT_EQ(~(ReflectedCrc<std::uint64_t, 0x9A6C9329AC4BC9B5>::Update(~std::uint64_t{0}, check,
                                                                       kCheck.size())),
            0xAE8B14860A799888u);
}

// BLAKE2b's shorter lengths: rows of their own, tagged with the length in
// bits, as b2sum -l gives them; Python's hashlib.blake2b(digest_size=N).
TEST(Digest, ShorterBlake2bDigestsHaveRowsOfTheirOwn) {
  const DigestRow& b2sum = *FindCommand("b2sum");
  const struct {
    std::size_t length;
    const char* tag;
    const char* abc;
  } kLengths[] = {
      {1, "BLAKE2b-8", "6b"},
      {20, "BLAKE2b-160", "384264f676f39536840523f284921cdc68b6846b"},
      {32, "BLAKE2b-256", "bddd813c634239723171ef3fee98579b94964e3bb1cb3e427262c8c068d52319"},
      {63, "BLAKE2b-504",
       "eb5324bb0b0f9ca27381f22f5e49604d7c341b77371fe5bf61fb643c8ab481c7555ef17c9b9e7c92f0daafff6c0d7"
       "48cab97d2b267bf53f8225c173ea26f3e"},
  };
  for (const auto& expected : kLengths) {
    SCOPED_TRACE(expected.tag);
    const DigestRow* row = WithLength(b2sum, expected.length);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->tag, expected.tag);
    EXPECT_EQ(row->command, "b2sum");
    EXPECT_EQ(&FullLength(*row), &b2sum);
    EXPECT_EQ(FindTag(expected.tag), row);
    EXPECT_EQ(WithLength(b2sum, expected.length), row);  // kept, not made anew
    EXPECT_EQ(DigestTextOf(*row, "abc"), expected.abc);
  }
  EXPECT_EQ(WithLength(b2sum, 64), &b2sum);
  EXPECT_EQ(FindTag("BLAKE2b-512"), &b2sum);
  for (const char* tag : {"BLAKE2b-0", "BLAKE2b-12", "BLAKE2b-520", "BLAKE2b-0256", "BLAKE2b-",
                          "BLAKE2b-+8", "BLAKE2b256", "BLAKE2B-256"}) {
    EXPECT_EQ(FindTag(tag), nullptr) << tag;
  }
  EXPECT_EQ(WithLength(b2sum, 0), nullptr);
  EXPECT_EQ(WithLength(b2sum, 65), nullptr);
  EXPECT_EQ(WithLength(*FindCommand("sha512sum"), 32), nullptr);
}

}  // namespace
}  // namespace multisum::digest
