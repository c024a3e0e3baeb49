#include "state/state_format.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>

#include "lines/escapes.hpp"

namespace multisum::state {
namespace {

constexpr std::string_view kMagic = "multisum state 2 ";
constexpr std::string_view kTrailerWord = "end ";
constexpr std::string_view kNewlineWord = "newline";
constexpr std::string_view kNulWord = "nul";
constexpr std::size_t kDigestTextLength = 32;  // XXH128 in hexadecimal

// The longest field of numbers: a time, its sign, nineteen digits, a dot
// and nine more.
constexpr std::size_t kLongestField = 32;

char* PutNumber(char* at, std::uint64_t number) {
  return std::to_chars(at, at + kLongestField, number).ptr;
}

// The two digits of each number below 100, for the fixed nine digits of a
// time's nanoseconds.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

char* PutTime(char* at, os::Timestamp time) {
  at = std::to_chars(at, at + kLongestField, time.seconds).ptr;
  *at++ = '.';
  auto nanoseconds = static_cast<std::uint32_t>(time.nanoseconds);
  for (int pair = 3; pair >= 0; --pair) {
    std::memcpy(at + 1 + 2 * pair, &kDigitPairs[2 * (nanoseconds % 100)], 2);
    nanoseconds /= 100;
  }
  at[0] = static_cast<char>('0' + nanoseconds);
  return at + 9;
}

// Takes the field up to the next blank (or the end) off TEXT.
std::string_view TakeField(std::string_view& text) {
  const std::size_t blank = text.find(' ');
  const std::string_view field = text.substr(0, blank);
  text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  return field;
}

bool IsDigit(char byte) { return byte >= '0' && byte <= '9'; }

// A decimal number without sign or leading zero (but "0" itself).
bool ParseNumber(std::string_view text, std::uint64_t& number) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  std::uint64_t value = 0;
  for (char byte : text) {
    if (!IsDigit(byte) || __builtin_mul_overflow(value, 10u, &value) ||
        __builtin_add_overflow(value, static_cast<unsigned>(byte - '0'), &value)) {
      return false;
    }
  }
  number = value;
  return true;
}

bool ParseTime(std::string_view text, os::Timestamp& time) {
  // Nine digits of nanoseconds after the dot.
  if (text.size() < 11 || text[text.size() - 10] != '.') return false;
  std::string_view seconds = text.substr(0, text.size() - 10);
  const std::string_view nanoseconds = text.substr(text.size() - 9);
  const bool negative = seconds.starts_with('-');
  if (negative) seconds.remove_prefix(1);
  std::uint64_t whole = 0;
  std::uint32_t part = 0;
  if (!ParseNumber(seconds, whole)) return false;
  for (char byte : nanoseconds) {
    if (!IsDigit(byte)) return false;
    part = part * 10 + static_cast<std::uint32_t>(byte - '0');
  }
  constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (whole > kMost || (negative && whole == 0)) return false;
  time.seconds = negative ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
  time.nanoseconds = static_cast<std::int32_t>(part);
  return true;
}

bool IsDigestText(std::string_view text) {
  if (text.size() != kDigestTextLength) return false;
  for (char byte : text) {
    if (!((byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string_view EndingWord(bool zero) { return zero ? kNulWord : kNewlineWord; }

std::optional<bool> ParseEndingWord(std::string_view word) {
  if (word == kNewlineWord) return false;
  if (word == kNulWord) return true;
  return std::nullopt;
}

std::string HeaderLine(const StateHeader& header) {
  std::string line(kMagic);
  line.append(header.command).append(" ").append(EndingWord(header.zero)).append("\n");
  return line;
}

std::string RecordLine(const StateRecord& record) {
  std::string line;
  AppendRecordLine(line, record, record.name);
  return line;
}

void AppendRecordLine(std::string& line, const StateRecord& record, std::string_view name) {
  // The fields of numbers are made in place, then the name goes after them.
  char fields[2 + 6 * (kLongestField + 1)];
  char* at = fields;
  *at++ = static_cast<char>(record.kind);
  *at++ = ' ';
  at = PutNumber(at, record.status.size);
  *at++ = ' ';
  at = PutTime(at, record.status.modified);
  *at++ = ' ';
  at = PutTime(at, record.status.changed);
  *at++ = ' ';
  at = PutNumber(at, record.status.device);
  *at++ = ' ';
  at = PutNumber(at, record.status.inode);
  *at++ = ' ';
  at = PutTime(at, record.verified);
  *at++ = ' ';
  line.append(fields, at);
  // Most names need no escape, and are copied as they are.
  if (name.find_first_of(lines::kEscapedBytes) == std::string_view::npos) {
    line += name;
  } else {
    line += lines::EscapeName(name);
  }
  line += '\n';
}

std::string TrailerLine(const StateTrailer& trailer) {
  std::string line(kTrailerWord);
  char count[kLongestField];
  line.append(count, PutNumber(count, trailer.records));
  line.append(" ").append(trailer.list_digest).append(" ").append(trailer.state_digest);
  line += '\n';
  return line;
}

std::optional<StateHeader> ParseHeader(std::string_view line) {
  if (!line.starts_with(kMagic)) return std::nullopt;
  line.remove_prefix(kMagic.size());
  StateHeader header;
  header.command = std::string(TakeField(line));
  const std::optional<bool> zero = ParseEndingWord(TakeField(line));
  if (header.command.empty() || !line.empty() || !zero) return std::nullopt;
  header.zero = *zero;
  return header;
}

bool ParseRecord(std::string_view line, StateRecord& record) {
  const std::string_view kind = TakeField(line);
  if (kind.size() != 1) return false;
  switch (kind[0]) {
    case 'u': record.kind = StateRecord::Kind::kUnknown; break;
    case 'g': record.kind = StateRecord::Kind::kGood; break;
    case 'c': record.kind = StateRecord::Kind::kCorrupt; break;
    default: return false;
  }
  if (!ParseNumber(TakeField(line), record.status.size) ||
      !ParseTime(TakeField(line), record.status.modified) ||
      !ParseTime(TakeField(line), record.status.changed) ||
      !ParseNumber(TakeField(line), record.status.device) ||
      !ParseNumber(TakeField(line), record.status.inode) ||
      !ParseTime(TakeField(line), record.verified)) {
    return false;
  }
  // The name is the rest of the line, blanks and all; most hold no escape.
  if (line.empty()) return false;
  if (line.find('\\') == std::string_view::npos) {
    record.name.assign(line);
    return true;
  }
  return lines::UnescapeName(line, record.name);
}

std::optional<StateTrailer> ParseTrailer(std::string_view line) {
  if (!LooksLikeTrailer(line)) return std::nullopt;
  line.remove_prefix(kTrailerWord.size());
  StateTrailer trailer;
  if (!ParseNumber(TakeField(line), trailer.records)) return std::nullopt;
  trailer.list_digest = std::string(TakeField(line));
  trailer.state_digest = std::string(TakeField(line));
  if (!line.empty() || !IsDigestText(trailer.list_digest) ||
      !IsDigestText(trailer.state_digest)) {
    return std::nullopt;
  }
  return trailer;
}

bool LooksLikeTrailer(std::string_view line) { return line.starts_with(kTrailerWord); }

}  // namespace multisum::state
