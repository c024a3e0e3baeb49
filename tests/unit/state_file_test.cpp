// The state file beside a list: its lines written and read back, and a
// state told from one of another list, a truncated one or a damaged one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/binding.hpp"
#include "state/state_format.hpp"
#include "state/state_reader.hpp"
#include "state/state_writer.hpp"
#include "support/file_holding.hpp"

namespace multisum::state {
namespace {

const std::string kListDigest(32, 'a');
const StateHeader kHeader{"sha256sum", false};

StateRecord Record(std::string name, StateRecord::Kind kind = StateRecord::Kind::kGood) {
  StateRecord record;
  record.kind = kind;
  record.name = std::move(name);
  record.status = {.size = 12345,
                   .modified = {1700000000, 5},
                   .changed = {-86400, 999999999},
                   .device = 18446744073709551615ull,
                   .inode = 0};
  record.verified = {1700000100, 120000000};
  return record;
}

void ExpectSame(const StateRecord& a, const StateRecord& b) {
  EXPECT_EQ(a.kind, b.kind);
  EXPECT_EQ(a.name, b.name);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.verified, b.verified);
}

TEST(StateRecordLine, ReadsBackWhatWasWritten) {
  for (const char* name : {"a", "with blanks  ", "new\nline", "back\\slash", "cr\rx", " lead"}) {
    for (auto kind : {StateRecord::Kind::kGood, StateRecord::Kind::kCorrupt,
                      StateRecord::Kind::kUnknown}) {
      const StateRecord written = Record(name, kind);
      std::string line = RecordLine(written);
      ASSERT_TRUE(line.ends_with('\n'));
      ASSERT_EQ(line.find('\n'), line.size() - 1) << "one line whatever the name";
      line.pop_back();
      StateRecord read;
      ASSERT_TRUE(ParseRecord(line, read)) << line;
      ExpectSame(read, written);
    }
  }
}

TEST(StateRecordLine, ANewReadingKeepsTheRestOfTheLineAsItWasRead) {
  for (const char* name : {"a", "with blanks  ", "new\nline", "back\\slash", " lead"}) {
    StateRecord record = Record(name);
    std::string line = RecordLine(record);
    line.pop_back();
    StateRecord read;
    std::size_t name_at = 0;
    ASSERT_TRUE(ParseRecord(line, read, name_at)) << line;
    for (const os::Timestamp verified :
         {os::Timestamp{1800000000, 7}, os::Timestamp{-1, 0}, os::Timestamp{0, 999999999}}) {
      std::string kept;
      AppendWithReading(kept, line, name_at, verified);
      record.verified = verified;
      EXPECT_EQ(kept, RecordLine(record)) << line;
    }
  }
}

TEST(StateRecordLine, WritesTheDocumentedFields) {
  EXPECT_EQ(RecordLine(Record("d/x y")),
            "g 12345 1700000000.000000005 -86400.999999999 18446744073709551615 0 "
            "1700000100.120000000 d/x y\n");
}

TEST(StateRecordLine, RefusesWhatItNeverWrites) {
  StateRecord record;
  for (const char* line :
       {"", "g", "x 1 1.000000000 1.000000000 1 1 1.000000000 a",
        "g 01 1.000000000 1.000000000 1 1 1.000000000 a",
        "g 1 1.00000000 1.000000000 1 1 1.000000000 a",
        "g 1 1.000000000 -0.000000000 1 1 1.000000000 a",
        "g 1 1.000000000 1.000000000 1 1 1.000000000 ",
        "g 1 1.000000000 1.000000000 1 1 1.000000000 bad\\escape",
        "g 18446744073709551616 1.000000000 1.000000000 1 1 1.000000000 a",
        "g -1 1.000000000 1.000000000 1 1 1.000000000 a",
        "gg 1 1.000000000 1.000000000 1 1 1.000000000 a"}) {
    EXPECT_FALSE(ParseRecord(line, record)) << line;
  }
}

TEST(StateHeaderLine, NamesTheCommandAndTheRecordEnd) {
  EXPECT_EQ(HeaderLine({"md5sum", true}), "multisum state 2 md5sum nul\n");
  EXPECT_EQ(ParseHeader("multisum state 2 sha3sum256 newline"),
            (StateHeader{"sha3sum256", false}));
  // The first format bound its states by another digest.
  EXPECT_FALSE(ParseHeader("multisum state 1 md5sum nul"));
  EXPECT_FALSE(ParseHeader("multisum state 2 md5sum crlf"));
  EXPECT_FALSE(ParseHeader("multisum state 2 md5sum nul x"));
}

// A state written to a temporary file, to be read back through its
// descriptor.
class StateFileTest : public ::testing::Test {
 protected:
  std::string Write(const std::vector<StateRecord>& records,
                    const std::string& list_digest = kListDigest) {
    std::string bytes;
    StateWriter writer(kHeader, [&](std::string_view piece) {
      bytes.append(piece);
      return true;
    });
    for (const StateRecord& record : records) EXPECT_TRUE(writer.Add(record));
    EXPECT_TRUE(writer.Finish(list_digest));
    return bytes;
  }

  StateReader Reader(const std::string& bytes) { return StateReader(test::FileHolding(bytes)); }

  StateProblem Check(const std::string& bytes, const StateHeader& header = kHeader,
                     const std::string& list_digest = kListDigest) {
    return Reader(bytes).Check(header, list_digest);
  }

  const std::vector<StateRecord> records_ = {Record("a"), Record("b", StateRecord::Kind::kCorrupt),
                                             Record("c", StateRecord::Kind::kUnknown)};
};

TEST_F(StateFileTest, ReadsItsRecordsInOrderPassAfterPass) {
  StateReader reader = Reader(Write(records_));
  ASSERT_EQ(reader.Check(kHeader, kListDigest), StateProblem::kNone);
  const StateFacts facts = reader.Survey();
  EXPECT_EQ(facts.records, 3u);
  EXPECT_EQ(facts.good_bytes, 12345u);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(reader.Begin());
    StateRecord record;
    for (const StateRecord& expected : records_) {
      ASSERT_TRUE(reader.Next(record));
      ExpectSame(record, expected);
    }
    EXPECT_FALSE(reader.Next(record));
  }
}

TEST_F(StateFileTest, AnEmptyListHasAStateToo) {
  EXPECT_EQ(Check(Write({})), StateProblem::kNone);
}

TEST_F(StateFileTest, IsBoundToItsListAndItsCommand) {
  const std::string bytes = Write(records_);
  EXPECT_EQ(Check(bytes, kHeader, std::string(32, 'b')), StateProblem::kOtherList);
  EXPECT_EQ(Check(bytes, {"md5sum", false}), StateProblem::kOtherList);
  EXPECT_EQ(Check(bytes, {"sha256sum", true}), StateProblem::kOtherList);
}

TEST_F(StateFileTest, EveryTruncationIsFound) {
  const std::string bytes = Write(records_);
  // The trailer without its line end still says all it says.
  for (std::size_t length = 0; length + 1 < bytes.size(); ++length) {
    EXPECT_NE(Check(bytes.substr(0, length)), StateProblem::kNone) << length;
  }
}

TEST_F(StateFileTest, EveryChangedByteIsFound) {
  const std::string bytes = Write(records_);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string damaged = bytes;
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    EXPECT_NE(Check(damaged), StateProblem::kNone) << at;
  }
}

TEST_F(StateFileTest, TellsWhatIsWrong) {
  const std::string bytes = Write(records_);
  EXPECT_EQ(Check("photos.jpg\n"), StateProblem::kNotAState);
  EXPECT_EQ(Check(""), StateProblem::kNotAState);
  EXPECT_EQ(Check(bytes.substr(0, bytes.rfind("end "))), StateProblem::kTruncated);
  EXPECT_EQ(Check(bytes + "more\n"), StateProblem::kDamaged);
  std::string swapped = bytes;
  swapped.replace(swapped.find("1700000100.12"), 13, "1700000100.13");
  EXPECT_EQ(Check(swapped), StateProblem::kDamaged);
}

TEST(BindingDigest, IsTheXxh128OfTheBytes) {
  BindingDigest digest;
  digest.Write("ab");
  EXPECT_EQ(digest.PeekText(), "89c65ebc828eebaca873719c24d5735c") << "ab, so far";
  digest.Write("c");
  EXPECT_EQ(digest.FinishText(), "06b05ab6733a618578af5f94892f3950");
}

}  // namespace
}  // namespace multisum::state
