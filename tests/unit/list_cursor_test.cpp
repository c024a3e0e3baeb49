// The records of a whole list as the cursor tells them: each kind with its
// line number, text, fields and form, the record end the first line
// decides, lines of any length for a reader that needs no algorithm, and a
// failed read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "digest/digest_table.hpp"
#include "lines/list_cursor.hpp"
#include "reference/whole_buffer.hpp"
#include "support/checksums.hpp"

namespace multisum::lines {
namespace {

using Kind = Record::Kind;
using test::Md5;
using test::Upper;

const std::string kSha256Abc = digest::StrHash("sha256sum", "abc");
const std::string kMd5Abc = Md5("abc");

// What the cursor told of one record, kept past its next step.
struct Told {
  Kind kind;
  std::size_t number;
  std::string text;
  std::string name;
  std::string digest_text;
  // Of the row, or empty: its text, as one name may lie at two addresses
  // (a sanitizer's build merges no string constants).
  std::string command;
  bool tagged;
  bool binary;
  bool base64;
  bool escaped;
  std::string hex;  // the digest in lowercase hexadecimal

  bool operator==(const Told&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Told& told) {
  return out << "{kind " << static_cast<int>(told.kind) << ", line " << told.number << ", text \""
             << told.text << "\", name \"" << told.name << "\", digest " << told.digest_text
             << ", " << (told.command.empty() ? "no row" : told.command)
             << (told.tagged ? ", tagged" : "")
             << (told.binary ? ", binary" : "") << (told.base64 ? ", base64" : "")
             << (told.escaped ? ", escaped" : "") << ", hex " << told.hex << "}";
}

// A descriptor at the start of a file holding TEXT.
int FileHolding(const std::string& text) {
  const int fd = memfd_create("list", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  EXPECT_EQ(lseek(fd, 0, SEEK_SET), 0);
  return fd;
}

struct Read {
  std::vector<Told> records;
  ListCursor::Step last;
  bool cr_lf;
};

Read ReadAll(const std::string& text, ListCursor::Reading reading) {
  const int fd = FileHolding(text);
  ListCursor cursor(fd, reading);
  Read read;
  while ((read.last = cursor.Next()) == ListCursor::Step::kRecord) {
    const Record& r = cursor.record();
    EXPECT_EQ(r.form().zero, reading.zero);
    EXPECT_EQ(r.Skipped(), r.kind() == Kind::kBlank || r.kind() == Kind::kComment);
    EXPECT_EQ(r.Improper(), r.kind() == Kind::kImproper || r.kind() == Kind::kTooLong);
    Told told{r.kind(), r.number(), std::string(r.text()), "", "", "", false, false, false, false,
              ""};
    if (r.kind() == Kind::kChecksum) {
      told.name = r.name();
      told.digest_text = r.digest_text();
      told.command = r.row().command;
      told.tagged = r.form().tagged;
      told.binary = r.form().binary;
      told.base64 = r.form().base64;
      told.escaped = r.escaped();
      r.DigestHex(told.hex);
    }
    read.records.push_back(told);
  }
  read.cr_lf = cursor.CarriageReturns();
  close(fd);
  return read;
}

const digest::DigestRow* Sha256() { return digest::FindCommand("sha256sum"); }

TEST(ListCursor, TellsEachRecordWithItsKindNumberFieldsAndForm) {
  const std::string too_long(LineReader::kLongestLine + 1, 'x');
  const std::string plain = Upper(kSha256Abc) + "  a b";
  const std::string binary = kSha256Abc + " *a";
  const std::string tagged = " SHA2-256 (a) = " + kSha256Abc;
  const std::string base64 = "SHA256 (a) = ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=";
  const std::string escaped = "\\" + kSha256Abc + "  a\\nb";
  const std::string nul = kSha256Abc + "  a" + std::string(1, '\0');
  const std::string list = "\n \t\n# note\n" + plain + "\n" + binary + "\n" + tagged + "\n" +
                           escaped + "\n" + base64 + "\n" + "MD5 (a) = " + kMd5Abc + "\n" + nul + "\n" +
                           too_long + "\n" + kSha256Abc + "  last";
  const Read read = ReadAll(list, {.selected = Sha256()});
  EXPECT_EQ(read.last, ListCursor::Step::kEnd);
  EXPECT_FALSE(read.cr_lf);
  const char* sha = "sha256sum";
  const std::vector<Told> expected = {
      {Kind::kBlank, 1, "", "", "", "", false, false, false, false, ""},
      {Kind::kBlank, 2, " \t", "", "", "", false, false, false, false, ""},
      {Kind::kComment, 3, "# note", "", "", "", false, false, false, false, ""},
      {Kind::kChecksum, 4, plain, "a b", Upper(kSha256Abc), sha, false, false, false, false,
       kSha256Abc},
      {Kind::kChecksum, 5, binary, "a", kSha256Abc, sha, false, true, false, false, kSha256Abc},
      {Kind::kChecksum, 6, tagged, "a", kSha256Abc, sha, true, false, false, false, kSha256Abc},
      {Kind::kChecksum, 7, escaped, "a\nb", kSha256Abc, sha, false, false, false, true,
       kSha256Abc},
      {Kind::kChecksum, 8, base64, "a", base64.substr(base64.size() - 44), sha, true, false, true,
       false, kSha256Abc},
      {Kind::kImproper, 9, "MD5 (a) = " + kMd5Abc, "", "", "", false, false, false, false, ""},
      {Kind::kImproper, 10, nul, "", "", "", false, false, false, false, ""},
      {Kind::kTooLong, 11, "", "", "", "", false, false, false, false, ""},
      {Kind::kChecksum, 12, kSha256Abc + "  last", "last", kSha256Abc, sha, false, false, false,
       false, kSha256Abc},
  };
  EXPECT_EQ(read.records, expected);
}

// The first line decides, also when it is too long to keep: the carriage
// return of each later CR LF is then no part of its record.
TEST(ListCursor, TheFirstLineDecidesTheRecordEnd) {
  const std::string too_long(3 * LineReader::kLongestLine, 'x');
  for (const std::string& first : {std::string("# list"), too_long}) {
    for (const bool cr_lf : {true, false}) {
      SCOPED_TRACE(std::to_string(first.size()) + (cr_lf ? " CR LF" : " LF"));
      const Read read = ReadAll(first + (cr_lf ? "\r\n" : "\n") + kSha256Abc + "  a\r\n",
                                {.selected = Sha256()});
      ASSERT_EQ(read.records.size(), 2u);
      EXPECT_EQ(read.cr_lf, cr_lf);
      EXPECT_EQ(read.records[1].name, cr_lf ? "a" : "a\r");
    }
  }
}

// NUL-ended records carry names as they are: a line feed is a byte of the
// name, a backslash no escape.
TEST(ListCursor, NulEndedRecordsCarryNamesAsTheyAre) {
  const std::string list = kSha256Abc + "  a\nb" + std::string(1, '\0') + "\\" + kSha256Abc +
                           "  c" + std::string(1, '\0');
  const Read read = ReadAll(list, {.selected = Sha256(), .zero = true});
  ASSERT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[0].kind, Kind::kChecksum);
  EXPECT_EQ(read.records[0].name, "a\nb");
  EXPECT_EQ(read.records[1].kind, Kind::kImproper);
}

// Without a selected algorithm plain lines are improper, unless the reader
// asks for lines of any length, each read with the row that fits it.
TEST(ListCursor, AnyLengthReadsPlainLinesWithoutAnAlgorithm) {
  const std::string list = kMd5Abc + "  a\n" + kSha256Abc + "  b\n" + kSha256Abc + "  c\nMD5 (d) = " +
                           kMd5Abc + "\n" + kMd5Abc.substr(1) + "  e\n";
  const Read tagged_only = ReadAll(list, {});
  ASSERT_EQ(tagged_only.records.size(), 5u);
  for (std::size_t at : {0, 1, 2, 4}) EXPECT_EQ(tagged_only.records[at].kind, Kind::kImproper);
  EXPECT_EQ(tagged_only.records[3].kind, Kind::kChecksum);

  const Read any = ReadAll(list, {.any_length = true});
  ASSERT_EQ(any.records.size(), 5u);
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (std::size_t at = 0; at < names.size(); ++at) {
    EXPECT_EQ(any.records[at].kind, Kind::kChecksum) << at;
    EXPECT_EQ(any.records[at].name, names[at]) << at;
  }
  EXPECT_EQ(any.records[1].digest_text, kSha256Abc);
  EXPECT_TRUE(any.records[3].tagged);
  EXPECT_EQ(any.records[4].kind, Kind::kImproper);
}

TEST(ListCursor, AFailedReadEndsTheRecords) {
  // A descriptor open for writing only: every read fails.
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ListCursor cursor(fd, {.selected = Sha256()});
  EXPECT_EQ(cursor.Next(), ListCursor::Step::kFailed);
  EXPECT_EQ(cursor.error(), EBADF);
  close(fd);
}

}  // namespace
}  // namespace multisum::lines
