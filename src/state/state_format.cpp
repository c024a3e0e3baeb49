#include "state/state_format.hpp"

#include <array>
#include <bit>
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

// The two digits of each number below 100, for writing numbers two digits
// at a time.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Where the processor's words begin with their low byte, the digits of a
// record's numbers are read eight at a time, in one word.
constexpr bool kWordsLowByteFirst = std::endian::native == std::endian::little;

// The digits of NUMBER in decimal.
unsigned DigitsOf(std::uint64_t number) {
  unsigned digits = 1;
  for (; number >= 10000; number /= 10000) digits += 4;
  if (number >= 1000) return digits + 3;
  if (number >= 100) return digits + 2;
  return number >= 10 ? digits + 1 : digits;
}

// Writes the last DIGITS digits of NUMBER, leading zeros and all, to AT.
void PutDigits(char* at, std::uint64_t number, unsigned digits) {
  char* end = at + digits;
  while (end - at >= 2) {
    end -= 2;
    std::memcpy(end, &kDigitPairs[2 * (number % 100)], 2);
    number /= 100;
  }
  if (end > at) *at = static_cast<char>('0' + number % 10);
}

// A record's line is made of few numbers, each written digits first with
// no search and no division but by constants: every record an audit reads
// is written again.
char* PutNumber(char* at, std::uint64_t number) {
  const unsigned digits = DigitsOf(number);
  PutDigits(at, number, digits);
  return at + digits;
}

char* PutTime(char* at, os::Timestamp time) {
  if (time.seconds < 0) *at++ = '-';
  // The magnitude of the most negative time is one more than the largest.
  const std::uint64_t seconds = time.seconds < 0
                                    ? std::uint64_t{0} - static_cast<std::uint64_t>(time.seconds)
                                    : static_cast<std::uint64_t>(time.seconds);
  at = PutNumber(at, seconds);
  *at++ = '.';
  PutDigits(at, static_cast<std::uint32_t>(time.nanoseconds), 9);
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

// Whether the eight bytes at AT are all digits, and their value as a
// decimal number in VALUE: the digits of a time, eight at a time, in one
// word. Where the processor's words begin with their low byte.
bool EightDigits(const char* at, std::uint64_t& value) {
  constexpr std::uint64_t kHighHalves = 0xF0F0F0F0F0F0F0F0;
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  std::uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);
  // A digit is 0x30 to 0x39: its high half is 3, and stays 3 once 6 is
  // added to it (a byte that carries into the next is no digit itself).
  if ((word & kHighHalves) != kZeros || ((word + 0x0606060606060606) & kHighHalves) != kZeros) {
    return false;
  }
  word -= kZeros;
  // Pairs of digits, then fours, then the eight, each by one multiply.
  word = word * 10 + (word >> 8);
  word = (((word & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
          (((word >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
         32;
  value = word & 0xFFFFFFFF;
  return true;
}

// The fields of a record line, read from AT on, each ending where the next
// one's blank or dot is: a pass reads every record of the state.
class FieldReader {
 public:
  FieldReader(const char* at, const char* end) : at_(at), end_(end) {}

  // A number as ParseNumber takes it, then the byte AFTER, both passed.
  bool Number(std::uint64_t& number, char after) {
    const char* start = at_;
    std::uint64_t value = 0;
    // Sixteen digits eight at a time, then one by one: nineteen digits
    // never overflow; a twentieth is checked.
    std::uint64_t eight = 0;
    while (kWordsLowByteFirst && end_ - at_ >= 8 && at_ - start <= 8 && EightDigits(at_, eight)) {
      value = value * 100'000'000 + eight;
      at_ += 8;
    }
    while (at_ < end_ && IsDigit(*at_) && at_ - start < 19) {
      value = value * 10 + static_cast<unsigned>(*at_ - '0');
      ++at_;
    }
    if (at_ < end_ && IsDigit(*at_)) {
      if (__builtin_mul_overflow(value, 10u, &value) ||
          __builtin_add_overflow(value, static_cast<unsigned>(*at_ - '0'), &value)) {
        return false;
      }
      ++at_;
    }
    const auto digits = at_ - start;
    if (digits == 0 || (digits > 1 && *start == '0')) return false;
    number = value;
    return Pass(after);
  }

  // A time as SECONDS.NANOSECONDS with nine digits of nanoseconds, then
  // the byte AFTER, both passed.
  bool Time(os::Timestamp& time, char after) {
    const bool negative = at_ < end_ && *at_ == '-';
    if (negative) ++at_;
    std::uint64_t whole = 0;
    if (!Number(whole, '.') || end_ - at_ < 9) return false;
    std::uint64_t part = 0;
    int i = 0;
    if (kWordsLowByteFirst && EightDigits(at_, part)) {
      at_ += 8;
      i = 8;
    }
    for (; i < 9; ++i, ++at_) {
      if (!IsDigit(*at_)) return false;
      part = part * 10 + static_cast<std::uint32_t>(*at_ - '0');
    }
    constexpr auto kMost = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (whole > kMost || (negative && whole == 0)) return false;
    time.seconds = negative ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
    time.nanoseconds = static_cast<std::int32_t>(part);
    return Pass(after);
  }

  bool Pass(char byte) {
    if (at_ == end_ || *at_ != byte) return false;
    ++at_;
    return true;
  }

  std::string_view Rest() const { return {at_, static_cast<std::size_t>(end_ - at_)}; }

 private:
  const char* at_;
  const char* end_;
};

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
  if (!lines::HoldsEscapedByte(name)) {
    line += name;
  } else {
    line += lines::EscapeName(name);
  }
  line += '\n';
}

void AppendWithReading(std::string& out, std::string_view line, std::size_t name_at,
                       os::Timestamp verified) {
  // The time of reading is the field before the name, and holds no blank.
  const std::size_t verified_at = line.rfind(' ', name_at - 2) + 1;
  out.append(line.substr(0, verified_at));
  char field[kLongestField + 1];
  char* at = PutTime(field, verified);
  *at++ = ' ';
  out.append(field, at);
  out.append(line.substr(name_at));
  out += '\n';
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
  std::size_t name_at = 0;
  return ParseRecord(line, record, name_at);
}

bool ParseRecord(std::string_view line, StateRecord& record, std::size_t& name_at) {
  if (line.size() < 2) return false;
  switch (line[0]) {
    case 'u': record.kind = StateRecord::Kind::kUnknown; break;
    case 'g': record.kind = StateRecord::Kind::kGood; break;
    case 'c': record.kind = StateRecord::Kind::kCorrupt; break;
    default: return false;
  }
  FieldReader fields(line.data() + 1, line.data() + line.size());
  if (!fields.Pass(' ') || !fields.Number(record.status.size, ' ') ||
      !fields.Time(record.status.modified, ' ') || !fields.Time(record.status.changed, ' ') ||
      !fields.Number(record.status.device, ' ') || !fields.Number(record.status.inode, ' ') ||
      !fields.Time(record.verified, ' ')) {
    return false;
  }
  // The name is the rest of the line, blanks and all; most hold no escape.
  const std::string_view name = fields.Rest();
  if (name.empty()) return false;
  name_at = line.size() - name.size();
  if (name.find('\\') == std::string_view::npos) {
    record.name.assign(name);
    return true;
  }
  return lines::UnescapeName(name, record.name);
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
