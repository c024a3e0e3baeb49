// The journal of readings beside a state: its records read back in pieces,
// only those a check holds, and a journal of another list or state, or one
// with bytes that are not its own, told apart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/journal.hpp"
#include "support/file_holding.hpp"

namespace multisum::state {
namespace {

// A journal's binding, field by field.
JournalHeader Header(std::string command, bool zero, char list, std::string base) {
  JournalHeader header;
  header.state.command = std::move(command);
  header.state.zero = zero;
  header.list_digest = std::string(32, list);
  header.base = std::move(base);
  return header;
}

const JournalHeader kHeader = Header("sha256sum", false, 'a', std::string(32, 'b'));

JournalRecord Reading(std::uint64_t entry) {
  JournalRecord reading;
  reading.entry = entry;
  StateRecord& record = reading.record;
  record.kind = entry % 3 == 0 ? StateRecord::Kind::kCorrupt : StateRecord::Kind::kGood;
  record.status = {.size = 1000 + entry,
                   .modified = {1700000000 + static_cast<std::int64_t>(entry), 999999999},
                   .changed = {-86400, static_cast<std::int32_t>(entry)},
                   .device = 18446744073709551615ull,
                   .inode = entry * 7};
  record.verified = {1700000100, 120000000};
  return reading;
}

// The bytes of a journal of HEADER with the readings of ENTRIES, written a
// piece for each element of PIECES.
std::string Written(const std::vector<std::vector<std::uint64_t>>& pieces,
                    const JournalHeader& header = kHeader) {
  std::string bytes;
  JournalWriter writer(header, [&](std::string_view piece) {
    bytes.append(piece);
    return true;
  });
  for (const std::vector<std::uint64_t>& piece : pieces) {
    for (const std::uint64_t entry : piece) EXPECT_TRUE(writer.Add(Reading(entry)));
    EXPECT_TRUE(writer.Flush());
  }
  return bytes;
}

JournalReader Reader(const std::string& bytes) { return JournalReader(test::FileHolding(bytes)); }

// The entries of the readings that BYTES gives back, none when its check
// fails.
std::vector<std::uint64_t> ReadBack(const std::string& bytes,
                                    const JournalHeader& header = kHeader) {
  JournalReader reader = Reader(bytes);
  std::vector<std::uint64_t> entries;
  if (!reader.Check(header)) return entries;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<std::uint64_t> seen;
    EXPECT_TRUE(reader.Begin());
    JournalRecord read;
    while (reader.Next(read)) {
      const JournalRecord written = Reading(read.entry);
      EXPECT_EQ(read.record.kind, written.record.kind);
      EXPECT_EQ(read.record.status, written.record.status);
      EXPECT_EQ(read.record.verified, written.record.verified);
      seen.push_back(read.entry);
    }
    if (pass == 1) {
      EXPECT_EQ(seen, entries) << "the same pass after pass";
    }
    entries = seen;
  }
  return entries;
}

TEST(JournalHeaderLine, ReadsBackWhatWasWritten) {
  for (const JournalHeader& header : {kHeader, Header("b2sum", true, 'c', std::string(kNoBase))}) {
    std::string line = JournalHeaderLine(header);
    ASSERT_TRUE(line.ends_with('\n'));
    line.pop_back();
    EXPECT_EQ(ParseJournalHeader(line), header) << line;
  }
  EXPECT_EQ(JournalHeaderLine(kHeader),
            "multisum journal 1 sha256sum newline " + kHeader.list_digest + " " + kHeader.base +
                "\n");
  for (const char* line : {"multisum journal 2 md5sum newline x y", "multisum journal 1 md5sum "
                           "lf x y", "multisum journal 1 md5sum newline x", "multisum state 1 md5sum newline"}) {
    EXPECT_FALSE(ParseJournalHeader(line)) << line;
  }
}

TEST(JournalTest, GivesBackEveryPieceWrittenWhole) {
  EXPECT_EQ(ReadBack(Written({{0, 4, 9}, {10}, {11, 500}})),
            (std::vector<std::uint64_t>{0, 4, 9, 10, 11, 500}));
}

TEST(JournalTest, APieceCutShortIsDroppedWhole) {
  const std::string two = Written({{1, 2}, {3, 4, 5}});
  const std::string one = Written({{1, 2}});
  for (std::size_t cut = one.size(); cut < two.size(); cut += 13) {
    EXPECT_EQ(ReadBack(two.substr(0, cut)), (std::vector<std::uint64_t>{1, 2})) << cut;
  }
  // Nothing checked at all: the journal tells nothing.
  EXPECT_TRUE(ReadBack(one.substr(0, one.size() - 1)).empty());
  EXPECT_TRUE(ReadBack(Written({})).empty());
}

TEST(JournalTest, BytesThatAreNotItsOwnEndWhatCounts) {
  const std::string bytes = Written({{1, 2}, {3}, {4}});
  const std::size_t header = JournalHeaderLine(kHeader).size();
  // A byte changed in the second piece's record: the first piece stays.
  std::string damaged = bytes;
  damaged[header + 3 * kEntrySize + 20] ^= 1;
  EXPECT_EQ(ReadBack(damaged), (std::vector<std::uint64_t>{1, 2}));
  // Zeros where the last piece was, as a crash may leave them.
  std::string zeros = bytes;
  zeros.replace(zeros.size() - 2 * kEntrySize, 2 * kEntrySize, 2 * kEntrySize, '\0');
  EXPECT_EQ(ReadBack(zeros), (std::vector<std::uint64_t>{1, 2, 3}));
  // A piece of another journal spliced in holds no check of this one.
  const std::string other = Written({{1, 2}, {3}}, Header("sha256sum", false, 'a',
                                                          std::string(kNoBase)));
  std::string spliced = bytes.substr(0, header + 3 * kEntrySize);
  spliced += other.substr(other.size() - 2 * kEntrySize);
  EXPECT_EQ(ReadBack(spliced), (std::vector<std::uint64_t>{1, 2}));
}

TEST(JournalTest, BoundToItsListAndItsState) {
  const std::string bytes = Written({{1}});
  for (const JournalHeader& other : {Header("sha256sum", false, 'c', kHeader.base),
                                     Header("sha256sum", false, 'a', std::string(kNoBase)),
                                     Header("md5sum", false, 'a', kHeader.base),
                                     Header("sha256sum", true, 'a', kHeader.base)}) {
    EXPECT_TRUE(ReadBack(bytes, other).empty()) << JournalHeaderLine(other);
  }
}

}  // namespace
}  // namespace multisum::state
