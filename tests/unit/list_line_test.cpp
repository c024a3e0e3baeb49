// Reading one line of a checksum list in every accepted form, and the
// lines that are refused.
#include <gtest/gtest.h>

#include <string>

#include "digest/digest_table.hpp"
#include "lines/list_line.hpp"
#include "reference/whole_buffer.hpp"
#include "support/case_names.hpp"
#include "support/checksums.hpp"

namespace multisum::lines {
namespace {

using Kind = ListLine::Kind;
using test::Md5;
using test::Upper;

const std::string kSha256Abc = digest::StrHash("sha256sum", "abc");
const std::string kMd5Abc = Md5("abc");

// A line with the leading backslash that marks escaped names.
std::string Escaped(std::string line) { return line.insert(0, 1, '\\'); }

struct LineCase {
  const char* what;
  // A std::string and not a C string, so that a case can hold a NUL in the middle of its line.
  std::string line;
  const char* selected;  // command, or nullptr for none
  Kind kind;
  // For skipped and improper lines this and row_command are only fillers; the test returns before
  // it reads them.
  std::string name;         // for kChecksum
  const char* row_command;  // for kChecksum
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.what << ": " << ::testing::PrintToString(c.line);
}

class ReadListLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadListLineTest, GivesTheKindNameAndAlgorithm) {
  const LineCase& c = GetParam();
  const digest::DigestRow* selected = c.selected ? digest::FindCommand(c.selected) : nullptr;
  const ListLine read = ReadListLine(c.line, selected);
  // ASSERT leaves the test here when the kind is wrong, so the name, row and digest of a line that
  // was not read as expected are not compared.
  ASSERT_EQ(read.kind, c.kind) << c.what;
  if (c.kind != Kind::kChecksum) return;
  EXPECT_EQ(read.name, c.name) << c.what;
  // Compares pointers: the reader has to give the very row that FindCommand gives, not a copy with
  // equal contents.
  EXPECT_EQ(read.row, digest::FindCommand(c.row_command)) << c.what;
  // The std::string makes this a comparison of text and not of pointers. Every command but md5sum
  // is taken to expect the SHA-256 digest, so a case for a third algorithm needs its own branch
  // here.
  EXPECT_EQ(read.digest_text, c.row_command == std::string("md5sum") ? kMd5Abc : kSha256Abc)
      << c.what;
}

const char* const kSha = "sha256sum";

INSTANTIATE_TEST_SUITE_P(
    Forms, ReadListLineTest,
    ::testing::Values(
        LineCase{"empty", "", kSha, Kind::kSkipped, "", kSha},
        LineCase{"blanks", " \t ", kSha, Kind::kSkipped, "", kSha},
        // Line ends are the reader's: a carriage return left in a line is a
        // byte of it like any other.
        LineCase{"carriage return alone", "\r", kSha, Kind::kImproper, "", kSha},
        LineCase{"comment", "# " + kSha256Abc + "  a", kSha, Kind::kSkipped, "", kSha},
        LineCase{"two spaces", kSha256Abc + "  a b", kSha, Kind::kChecksum, "a b", kSha},
        LineCase{"binary mark", kSha256Abc + " *a", kSha, Kind::kChecksum, "a", kSha},
        LineCase{"upper-case digest", Upper(kSha256Abc) + "  a", kSha, Kind::kChecksum, "a", kSha},
        LineCase{"name starting with a blank", kSha256Abc + "   a", kSha, Kind::kChecksum, " a", kSha},
        LineCase{"carriage return in the name", kSha256Abc + "  a\r", kSha, Kind::kChecksum, "a\r", kSha},
        LineCase{"one space", kSha256Abc + " a", kSha, Kind::kChecksum, "a", kSha},
        LineCase{"one space, binary mark", kSha256Abc + " *a", kSha, Kind::kChecksum, "a", kSha},
        LineCase{"a tab", kSha256Abc + "\ta b", kSha, Kind::kChecksum, "a b", kSha},
        LineCase{"blanks before the digest", " \t " + kSha256Abc + "  a", kSha, Kind::kChecksum, "a", kSha},
        LineCase{"blanks before an escaped line", "  " + Escaped(kSha256Abc) + "  a\\\\b", kSha,
                 Kind::kChecksum, "a\\b", kSha},
        LineCase{"padded tag", "MD5   (a) = " + kMd5Abc, "md5sum", Kind::kChecksum, "a", "md5sum"},
        LineCase{"tagged, tabs around =", "SHA256\t(a)\t=\t" + kSha256Abc, kSha, Kind::kChecksum, "a", kSha},
        LineCase{"tagged, blanks before the tag", " \tSHA256 (a) = " + kSha256Abc, kSha,
                 Kind::kChecksum, "a", kSha},
        LineCase{"tagged, blanks inside the brackets kept", "SHA256 ( a ) = " + kSha256Abc, kSha,
                 Kind::kChecksum, " a ", kSha},
        LineCase{"escaped backslash", Escaped(kSha256Abc) + "  a\\\\b", kSha, Kind::kChecksum, "a\\b", kSha},
        LineCase{"escaped line ends", Escaped(kSha256Abc) + "  a\\nb\\r", kSha, Kind::kChecksum, "a\nb\r", kSha},
        LineCase{"plain backslash kept", kSha256Abc + "  a\\b", kSha, Kind::kChecksum, "a\\b", kSha},
        LineCase{"tagged", "SHA256 (a) = " + kSha256Abc, kSha, Kind::kChecksum, "a", kSha},
        LineCase{"tagged, brackets in the name", "SHA256 (a) = (b) = " + kSha256Abc, kSha,
                 Kind::kChecksum, "a) = (b", kSha},
        LineCase{"tagged, escaped", Escaped("SHA256 (a\\nb) = " + kSha256Abc), kSha, Kind::kChecksum, "a\nb", kSha},
        LineCase{"bracketed", "SHA256(a)= " + kSha256Abc, kSha, Kind::kChecksum, "a", kSha},
        LineCase{"bracketed, SHA2 tag", "SHA2-256(a b)= " + kSha256Abc, kSha, Kind::kChecksum, "a b", kSha},
        LineCase{"spaced, SHA2 tag", "SHA2-256 (a) = " + kSha256Abc, kSha, Kind::kChecksum, "a", kSha},
        LineCase{"tag of the command's own algorithm", "MD5 (a) = " + kMd5Abc, "md5sum",
                 Kind::kChecksum, "a", "md5sum"},
        // Without a selected command, tags choose the algorithm.
        LineCase{"tag selects MD5", "MD5 (a) = " + kMd5Abc, nullptr, Kind::kChecksum, "a", "md5sum"},
        LineCase{"tag selects SHA-256", "SHA2-256(a)= " + kSha256Abc, nullptr, Kind::kChecksum, "a", kSha},
        // Refused.
        LineCase{"untagged without a command", kSha256Abc + "  a", nullptr, Kind::kImproper, "", kSha},
        LineCase{"NUL in the name", kSha256Abc + "  a" + std::string(1, '\0') + "evil", kSha,
                 Kind::kImproper, "", kSha},
        LineCase{"NUL in a tagged name", "SHA256 (a" + std::string(1, '\0') + "b) = " + kSha256Abc,
                 kSha, Kind::kImproper, "", kSha},
        LineCase{"NUL after the digest", kSha256Abc + std::string(1, '\0') + " a", kSha,
                 Kind::kImproper, "", kSha},
        LineCase{"two blanks of which one a tab", kSha256Abc + "\t\ta", kSha, Kind::kChecksum, "\ta", kSha},
        LineCase{"blank only", kSha256Abc + " ", kSha, Kind::kImproper, "", kSha},
        LineCase{"no name", kSha256Abc + "  ", kSha, Kind::kImproper, "", kSha},
        LineCase{"digest too short", kSha256Abc.substr(1) + "  a", kSha, Kind::kImproper, "", kSha},
        LineCase{"digest of another length", kMd5Abc + "  a", kSha, Kind::kImproper, "", kSha},
        LineCase{"not hexadecimal", std::string("g").append(kSha256Abc.substr(1)) + "  a", kSha, Kind::kImproper, "", kSha},
        LineCase{"unknown escape", Escaped(kSha256Abc) + "  a\\tb", kSha, Kind::kImproper, "", kSha},
        LineCase{"escape at the end", Escaped(kSha256Abc) + "  a\\", kSha, Kind::kImproper, "", kSha},
        LineCase{"tag of another algorithm", "MD5 (a) = " + kMd5Abc, kSha, Kind::kImproper, "", kSha},
        LineCase{"unknown tag", "SHA257 (a) = " + kSha256Abc, kSha, Kind::kImproper, "", kSha},
        LineCase{"lower-case tag", "sha256 (a) = " + kSha256Abc, nullptr, Kind::kImproper, "", kSha},
        LineCase{"tagged, empty name", "SHA256 () = " + kSha256Abc, kSha, Kind::kImproper, "", kSha},
        LineCase{"tagged, blank after digest", "SHA256 (a) = " + kSha256Abc + " ", kSha,
                 Kind::kImproper, "", kSha},
        LineCase{"tagged, no =", "SHA256 (a) " + kSha256Abc, kSha, Kind::kImproper, "", kSha},
        LineCase{"tagged, no closing bracket", "SHA256 (a = " + kSha256Abc, kSha, Kind::kImproper, "", kSha},
        LineCase{"tagged, no opening bracket", "SHA256 a) = " + kSha256Abc, kSha, Kind::kImproper, "", kSha}),
    test::NameByTitle(&LineCase::what));

// NUL-ended records carry every name as it is: no escapes are read, and a
// line feed is a byte of the name.
TEST(ReadListLine, NulEndedRecordsReadNoEscapes) {
  const digest::DigestRow* sha = digest::FindCommand("sha256sum");
  // The literal stands for six bytes: a, a backslash, n, a real line feed, b and a carriage
  // return. All six must come back, the backslash and n still as two bytes.
  const ListLine plain = ReadListLine(kSha256Abc + "  a\\n\nb\r", sha, true);
  ASSERT_EQ(plain.kind, Kind::kChecksum);
  EXPECT_EQ(plain.name, "a\\n\nb\r");
  // With no command selected the tag alone picks the algorithm, in this mode too.
  const ListLine tagged = ReadListLine("SHA256 (a\nb) = " + kSha256Abc, nullptr, true);
  ASSERT_EQ(tagged.kind, Kind::kChecksum);
  EXPECT_EQ(tagged.name, "a\nb");
  // With escapes off, the leading backslash is no mark but a byte where the digest should begin,
  // so the line is improper.
  EXPECT_EQ(ReadListLine(Escaped(kSha256Abc) + "  a", sha, true).kind, Kind::kImproper);
}

// The digest text is tested many bytes at once: every byte value, at the
// first, a middle and the last place of a digest whose length is a
// multiple of sixteen (MD5) and of one that is not (SHA-1), is a digit
// exactly when it is one of 0-9, a-f, A-F.
TEST(ReadListLine, EveryByteOfTheDigestIsTested) {
  for (const char* command : {"md5sum", "sha1sum"}) {
    const digest::DigestRow* row = digest::FindCommand(command);
    const std::string digest = digest::StrHash(command, "abc");
    for (std::size_t place : {std::size_t{0}, digest.size() / 2 + 1, digest.size() - 1}) {
      for (int value = 0; value < 256; ++value) {
        const char byte = static_cast<char>(value);
        std::string line = digest;
        line[place] = byte;
        line += "  a";
        // A "#" first makes a comment of the line.
        const Kind kind = std::isxdigit(value) != 0         ? Kind::kChecksum
                          : place == 0 && byte == '#' ? Kind::kSkipped
                                                      : Kind::kImproper;
        EXPECT_EQ(ReadListLine(line, row).kind, kind)
            << command << ", byte " << value << " at " << place;
        ListFields fields;
        FindListFields(line, row, false, fields);
        EXPECT_EQ(fields.kind, kind) << command << ", byte " << value << " at " << place;
      }
    }
  }
}

// The fields are views of the line, the digest in its own case; reading
// them gives what ReadListLine gives.
TEST(FindListFields, GivesTheFieldsAsTheLineHoldsThem) {
  const digest::DigestRow* md5 = digest::FindCommand("md5sum");
  const std::string line = "\\MD5 (a\\nb) = " + Upper(kMd5Abc);
  ListFields fields;
  FindListFields(line, md5, false, fields);
  ASSERT_EQ(fields.kind, Kind::kChecksum);
  EXPECT_TRUE(fields.escaped);
  EXPECT_EQ(fields.name, "a\\nb");
  EXPECT_EQ(fields.digest_text, Upper(kMd5Abc));
  EXPECT_EQ(fields.digest_text.data(), line.data() + line.size() - kMd5Abc.size());
  EXPECT_TRUE(SameDigestText(fields.digest_text, kMd5Abc));
  EXPECT_FALSE(SameDigestText(fields.digest_text, Md5("abd")));
  EXPECT_FALSE(SameDigestText(kMd5Abc, kMd5Abc.substr(1)));
}

}  // namespace
}  // namespace multisum::lines

namespace multisum::lines {
namespace {

// Tagged lines may give their digest in base64, told from hexadecimal by
// its length and, for a CRC32C (four bytes, eight characters either way), by
// its characters; plain lines may not, as no length tells them apart.
TEST(ReadListLine, TaggedLinesTakeBase64Digests) {
  const struct {
    std::string line;
    const char* selected;
    const char* digest_text;  // null: improper
  } kCases[] = {
      {"CRC32C (check) = 4waSgw==", nullptr, "e3069283"},
      {"CRC32C (check) = e3069283", nullptr, "e3069283"},
      {"CRC32C (check) = E3069283", "crc32csum", "e3069283"},
      {"CRC64NVME (check) =   rosUhgp5mIg=", nullptr, "ae8b14860a799888"},
      {"SHA256 (a) = ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=", kSha,
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"BLAKE2b-16 (a) = yAU=", nullptr, "c805"},
      {"BLAKE2b-16 (a) = c805", nullptr, "c805"},
      // Base64 is case-sensitive: another case is another text, here none
      // that a digest has (bits left over in the last character).
      {"CRC32C (check) = 4WASGW==", nullptr, nullptr},
      {"CRC32C (check) = 4waSgx==", nullptr, nullptr},
      {"CRC32C (check) = 5waSgw==", nullptr, "e7069283"},
      {"CRC32C (check) = 4waSgw=", nullptr, nullptr},
      {"CRC32C (check) = 4waSgw", nullptr, nullptr},
      {"CRC32C (check) = 4waS*w==", nullptr, nullptr},
      {"4waSgw==  check", "crc32csum", nullptr},
      {"rosUhgp5mIg=  check", "crc64nvmesum", nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    const digest::DigestRow* selected = c.selected ? digest::FindCommand(c.selected) : nullptr;
    const ListLine read = ReadListLine(c.line, selected);
    if (c.digest_text == nullptr) {
      EXPECT_EQ(read.kind, Kind::kImproper);
      continue;
    }
    ASSERT_EQ(read.kind, Kind::kChecksum);
    EXPECT_EQ(read.digest_text, c.digest_text);
  }
}

// The same digest in two cases is the same only in hexadecimal.
TEST(SameDigestText, IgnoresCaseInHexadecimalOnly) {
  EXPECT_TRUE(SameDigestText("e3069283", "E3069283"));
  EXPECT_TRUE(SameDigestText("4waSgw==", "4waSgw=="));
  EXPECT_FALSE(SameDigestText("4waSgw==", "4WASGW=="));
  EXPECT_FALSE(SameDigestText("e3069283", "e3069284"));
}

}  // namespace
}  // namespace multisum::lines
