#include "state/state_format.hpp"

#include <charconv>
#include <limits>

#include "lines/escapes.hpp"

namespace multisum::state {
namespace {

constexpr std::string_view kMagic = "multisum state 1 ";
constexpr std::string_view kTrailerWord = "end ";
constexpr std::string_view kNewlineWord = "newline";
constexpr std::string_view kNulWord = "nul";
constexpr std::size_t kDigestTextLength = 64;

void AppendNumber(std::string& line, std::uint64_t number) {
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, number);
  line.append(digits, result.ptr);
}

void AppendTime(std::string& line, os::Timestamp time) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, time.seconds);
  line.append(digits, result.ptr);
  line += '.';
  result = std::to_chars(digits, digits + sizeof digits, time.nanoseconds);
  const auto length = static_cast<std::size_t>(result.ptr - digits);
  line.append(9 - length, '0');
  line.append(digits, length);
}

// Takes the field up to the next blank (or the end) off TEXT.
std::string_view TakeField(std::string_view& text) {
  const std::size_t blank = text.find(' ');
  const std::string_view field = text.substr(0, blank);
  text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
  return field;
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char byte : text) {
    if (byte < '0' || byte > '9') return false;
  }
  return true;
}

// A decimal number without sign or leading zero (but "0" itself).
bool ParseNumber(std::string_view text, std::uint64_t& number) {
  if (!IsDigits(text) || (text.size() > 1 && text[0] == '0')) return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

bool ParseTime(std::string_view text, os::Timestamp& time) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view seconds = text.substr(0, dot);
  const std::string_view nanoseconds = text.substr(dot + 1);
  const bool negative = seconds.starts_with('-');
  if (negative) seconds.remove_prefix(1);
  std::uint64_t whole = 0;
  std::uint64_t part = 0;
  if (!ParseNumber(seconds, whole) || nanoseconds.size() != 9 || !IsDigits(nanoseconds)) {
    return false;
  }
  std::from_chars(nanoseconds.data(), nanoseconds.data() + 9, part);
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
  line.reserve(96 + record.name.size());
  line += static_cast<char>(record.kind);
  line += ' ';
  AppendNumber(line, record.status.size);
  line += ' ';
  AppendTime(line, record.status.modified);
  line += ' ';
  AppendTime(line, record.status.changed);
  line += ' ';
  AppendNumber(line, record.status.device);
  line += ' ';
  AppendNumber(line, record.status.inode);
  line += ' ';
  AppendTime(line, record.verified);
  line += ' ';
  line += lines::EscapeName(record.name);
  line += '\n';
  return line;
}

std::string TrailerLine(const StateTrailer& trailer) {
  std::string line(kTrailerWord);
  AppendNumber(line, trailer.records);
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
  // The name is the rest of the line, blanks and all.
  return !line.empty() && lines::UnescapeName(line, record.name);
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
