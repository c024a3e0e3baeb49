/*
 * Turns readings into fixed-size binary entries and back, and chains them with a running digest.
 * On the way out, Add gathers entries in held_, and Flush seals them with a check entry and hands
 * them to the sink; a refusal sets failed_ for good. On the way back, Check reads the file,
 * recomputes the digest entry by entry and sets records_start_ and checked_end_. Begin and then
 * Next walk the entries between those two offsets, so Check must come first. These steps share
 * buffer_, which Fill tops up.
 */
#include "state/journal.hpp"

#include <cstring>

#include "base/os.hpp"
#include "base/replace_calls.hpp"

namespace multisum::state {
namespace {

constexpr std::string_view kMagic = "multisum journal 1 ";
constexpr char kRecordTag = 'r';
constexpr char kCheckTag = 'k';
// A piece is written once it holds this much, or its first record has
// waited the longest wait: on a tree of small files that is a write each
// 14,000 readings or so.
constexpr std::size_t kHeldLimit = 1024 * 1024;
constexpr std::int64_t kLongestWait = 1'000'000'000;  // nanoseconds a record waits at most
constexpr std::size_t kLongestHeader = 512;
constexpr std::size_t kReadSize = 64 * 1024;
constexpr std::int32_t kNanosecondsPerSecond = 1'000'000'000;

// The clock the wait is measured by: the coarse one of file times, read in
// user space for next to nothing, whose steps of a few milliseconds do not
// matter to a wait of a second.
std::int64_t Now() {
  const os::Timestamp now = os::FileClockNow();
  return now.seconds * kNanosecondsPerSecond + now.nanoseconds;
}

// Low byte first whatever the processor's order: 0x0102 in two bytes is 02, then 01.
void Put(char* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t Get(const char* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    // Without the cast through unsigned char, a byte of 0x80 or more could be sign-extended and
    // set the bits above it.
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  }
  return value;
}

// The layout of a record entry, by offset.
enum : int {
  // Bytes 2 and 3 belong to no field and stay zero. The last field ends at 64 + 8 = 72, which is
  // kEntrySize; a new field must fit that size.
  kKindAt = 1,
  kModifiedNanosecondsAt = 4,
  kEntryAt = 8,
  kSizeAt = 16,
  kModifiedAt = 24,
  kChangedAt = 32,
  kChangedNanosecondsAt = 40,
  kVerifiedNanosecondsAt = 44,
  kVerifiedAt = 48,
  kDeviceAt = 56,
  kInodeAt = 64,
};

void PutTime(char* entry, int seconds_at, int nanoseconds_at, os::Timestamp time) {
  Put(entry + seconds_at, static_cast<std::uint64_t>(time.seconds), 8);
  Put(entry + nanoseconds_at, static_cast<std::uint32_t>(time.nanoseconds), 4);
}

bool GetTime(const char* entry, int seconds_at, int nanoseconds_at, os::Timestamp& time) {
  time.seconds = static_cast<std::int64_t>(Get(entry + seconds_at, 8));
  const std::uint64_t nanoseconds = Get(entry + nanoseconds_at, 4);
  time.nanoseconds = static_cast<std::int32_t>(nanoseconds);
  // Compared unsigned, so that a stored negative count, 2^31 or more here, is refused along with a
  // full second.
  return nanoseconds < static_cast<std::uint64_t>(kNanosecondsPerSecond);
}

bool KnownKind(char kind) {
  return kind == static_cast<char>(StateRecord::Kind::kUnknown) ||
         kind == static_cast<char>(StateRecord::Kind::kGood) ||
         kind == static_cast<char>(StateRecord::Kind::kCorrupt);
}

void AppendRecord(std::string& bytes, const JournalRecord& journal) {
  char entry[kEntrySize] = {};
  const StateRecord& record = journal.record;
  entry[0] = kRecordTag;
  entry[kKindAt] = static_cast<char>(record.kind);
  Put(entry + kEntryAt, journal.entry, 8);
  Put(entry + kSizeAt, record.status.size, 8);
  PutTime(entry, kModifiedAt, kModifiedNanosecondsAt, record.status.modified);
  PutTime(entry, kChangedAt, kChangedNanosecondsAt, record.status.changed);
  PutTime(entry, kVerifiedAt, kVerifiedNanosecondsAt, record.verified);
  Put(entry + kDeviceAt, record.status.device, 8);
  Put(entry + kInodeAt, record.status.inode, 8);
  bytes.append(entry, kEntrySize);
}

bool ParseRecord(const char* entry, JournalRecord& journal) {
  StateRecord& record = journal.record;
  // The kind is checked before the cast below, so that no byte from the file becomes a kind the
  // enum does not name.
  if (entry[0] != kRecordTag || !KnownKind(entry[kKindAt])) return false;
  record.kind = static_cast<StateRecord::Kind>(entry[kKindAt]);
  journal.entry = Get(entry + kEntryAt, 8);
  record.status.size = Get(entry + kSizeAt, 8);
  record.status.device = Get(entry + kDeviceAt, 8);
  record.status.inode = Get(entry + kInodeAt, 8);
  return GetTime(entry, kModifiedAt, kModifiedNanosecondsAt, record.status.modified) &&
         GetTime(entry, kChangedAt, kChangedNanosecondsAt, record.status.changed) &&
         GetTime(entry, kVerifiedAt, kVerifiedNanosecondsAt, record.verified);
}

// The check of the bytes DIGEST took: its tag, zeros, the digest's text.
std::string CheckEntry(const BindingDigest& digest) {
  std::string entry(kEntrySize, '\0');
  entry[0] = kCheckTag;
  const std::string text = digest.PeekText();
  // The text is set against the end of the entry: its 32 digits begin at offset 72 - 32 = 40.
  entry.replace(kEntrySize - text.size(), text.size(), text);
  return entry;
}

// Takes the field up to the next blank (or the end) off TEXT.
std::string_view TakeField(std::string_view& text) {
  const std::size_t blank = text.find(' ');
  const std::string_view field = text.substr(0, blank);
  text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  return field;
}

}  // namespace

std::string JournalHeaderLine(const JournalHeader& header) {
  std::string line(kMagic);
  line.append(header.state.command).append(" ").append(EndingWord(header.state.zero));
  line.append(" ").append(header.list_digest).append(" ").append(header.base).append("\n");
  return line;
}

std::optional<JournalHeader> ParseJournalHeader(std::string_view line) {
  if (!line.starts_with(kMagic)) return std::nullopt;
  line.remove_prefix(kMagic.size());
  JournalHeader header;
  header.state.command = std::string(TakeField(line));
  const std::optional<bool> zero = ParseEndingWord(TakeField(line));
  header.list_digest = std::string(TakeField(line));
  header.base = std::string(TakeField(line));
  // A field that is absent comes back empty, and a fifth field leaves something in LINE; either
  // refuses the whole line.
  if (!zero || header.state.command.empty() || header.list_digest.empty() ||
      header.base.empty() || !line.empty()) {
    return std::nullopt;
  }
  header.state.zero = *zero;
  return header;
}

JournalWriter::JournalWriter(const JournalHeader& header, Sink sink)
    : sink_(std::move(sink)), unwritten_header_(JournalHeaderLine(header)) {
  // The header is digested now, though written only with the first piece, so that the first check
  // covers it too.
  digest_.Write(unwritten_header_);
}

bool JournalWriter::Add(const JournalRecord& record) {
  if (failed_) return false;
  const std::int64_t now = Now();
  // Only the first record of a piece sets the time; later ones must not put off the write.
  if (held_.empty()) first_held_ = now;
  AppendRecord(held_, record);
  // With entries of 72 bytes, 14,563 records hold 1,048,536 bytes and still wait; the next one
  // passes 1,048,576 and is written at once.
  if (held_.size() < kHeldLimit && now - first_held_ < kLongestWait) return true;
  return Flush();
}

bool JournalWriter::FlushWhenDue() {
  if (held_.empty() || Now() - first_held_ < kLongestWait) return !failed_;
  return Flush();
}

bool JournalWriter::Flush() {
  if (failed_ || held_.empty()) return !failed_;
  // Records enter the digest only here, so Drop can let go of held ones without putting later
  // checks out of step with the bytes written.
  digest_.Write(held_);
  held_ += CheckEntry(digest_);
  // The check itself is digested after it is made, since the next check covers every byte before
  // it, earlier checks included.
  digest_.Write(std::string_view(held_).substr(held_.size() - kEntrySize));
  // Put in front only after the digesting above: the constructor fed the header already, and a
  // second time would break the checks.
  held_.insert(0, unwritten_header_);
  unwritten_header_.clear();
  failed_ = !sink_(held_);
  held_.clear();
  return !failed_;
}

bool JournalReader::Fill() {
  // Moves the bytes not yet taken to the front, so pointers and views into buffer_ do not outlive
  // a call. False means the end of the file or a failed read; true may bring fewer bytes than an
  // entry needs.
  buffer_.erase(0, taken_);
  taken_ = 0;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + kReadSize);
  const ssize_t count = os::Read(fd_.Get(), buffer_.data() + had, kReadSize);
  buffer_.resize(had + static_cast<std::size_t>(count > 0 ? count : 0));
  return count > 0;
}

bool JournalReader::Check(const JournalHeader& header) {
  if (!os::Rewind(fd_.Get())) return false;
  buffer_.clear();
  taken_ = 0;
  std::size_t line_end;
  while ((line_end = buffer_.find('\n')) == std::string::npos) {
    // The limit keeps a file without a newline from being read whole into memory.
    if (buffer_.size() > kLongestHeader || !Fill()) return false;
  }
  const std::string_view line(buffer_.data(), line_end);
  // A line that does not parse gives none, which differs from any header, so it fails here as
  // well.
  if (ParseJournalHeader(line) != header) return false;
  BindingDigest digest;
  digest.Write(std::string_view(buffer_.data(), line_end + 1));
  records_start_ = line_end + 1;
  taken_ = line_end + 1;
  std::uint64_t offset = records_start_;
  bool checked_any = false;
  bool held_record = false;  // since the last check
  std::uint64_t next_entry = 0;
  for (;;) {
    // Too few bytes for an entry and no more to read: a cut entry at the end is left out. A short
    // read goes round again instead.
    if (buffer_.size() - taken_ < kEntrySize && !Fill()) break;
    if (buffer_.size() - taken_ < kEntrySize) continue;
    const char* entry = buffer_.data() + taken_;
    if (entry[0] == kCheckTag) {
      const std::string expected = CheckEntry(digest);
      if (std::memcmp(entry, expected.data(), kEntrySize) != 0) break;
      // Moves only past a check that holds. With a header of 80 bytes, two records and a check, it
      // is 80 + 3 * 72 = 296; a third record without a check lies beyond it, and Next never
      // reaches it.
      checked_end_ = offset + kEntrySize;
      checked_any = checked_any || held_record;
    } else {
      JournalRecord record;
      // Numbers must rise strictly: after entry 7 the least accepted is 8, so a repeated 7 ends
      // the reading.
      if (!ParseRecord(entry, record) || record.entry < next_entry) break;
      next_entry = record.entry + 1;
      held_record = true;
    }
    digest.Write(std::string_view(entry, kEntrySize));
    taken_ += kEntrySize;
    offset += kEntrySize;
  }
  // A break above keeps what earlier checks covered; a damaged tail costs only the records after
  // the last good check.
  return checked_any;
}

bool JournalReader::Begin() {
  if (!os::Rewind(fd_.Get())) return false;
  buffer_.clear();
  taken_ = 0;
  offset_ = 0;
  while (buffer_.size() < records_start_) {
    if (!Fill()) return false;
  }
  taken_ = static_cast<std::size_t>(records_start_);
  offset_ = records_start_;
  return true;
}

bool JournalReader::Next(JournalRecord& record) {
  // An entry is handed out only if it ends at or before checked_end_, which is 0 until Check finds
  // a check that holds.
  while (offset_ + kEntrySize <= checked_end_) {
    if (buffer_.size() - taken_ < kEntrySize && !Fill()) return false;
    if (buffer_.size() - taken_ < kEntrySize) continue;
    const char* entry = buffer_.data() + taken_;
    taken_ += kEntrySize;
    offset_ += kEntrySize;
    if (entry[0] == kCheckTag) continue;
    if (ParseRecord(entry, record)) return true;
  }
  return false;
}

}  // namespace multisum::state
