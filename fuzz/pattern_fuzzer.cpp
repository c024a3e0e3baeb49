// The element pattern's syntax check and matcher against a reference that
// is written to be obviously right rather than fast: it reads the pattern
// text directly at every step and tries every way a `*` can go, with a
// table of the positions already tried so that short inputs stay quick.
//
// Input: the first byte gives the pattern's length, the pattern's bytes
// follow, and the rest, cut at NUL bytes, is a list of names that the one
// compiled pattern is matched against in turn (so the matcher's reused
// scratch space is exercised too). One more name is made from the pattern
// itself, its wildcards filled with bytes of the rest, so that matches are
// common. Both sides may hold any bytes, invalid UTF-8 included. Patterns
// run to 255 bytes, past the 64 states that one machine word holds. The
// fault told for a malformed pattern points at a byte that shows it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/utf8.hpp"
#include "expand/pattern.hpp"
#include "reference/utf8_encode.hpp"

namespace {

using multisum::expand::ElementPattern;
using multisum::expand::PatternError;
using multisum::expand::PatternFault;

constexpr std::size_t kNameLimit = 300;
constexpr char32_t kReplacement = 0xFFFD;

void Require(bool condition) {
  if (!condition) std::abort();
}

// One member of a class, or the end of a range: a character, escaped or
// not. The position moves past it.
std::optional<char32_t> ReadMember(std::string_view pattern, std::size_t& position) {
  if (position >= pattern.size()) return std::nullopt;
  const char first = pattern[position];
  if (first == ']' || first == '-') return std::nullopt;
  if (first == '\\') {
    if (++position >= pattern.size()) return std::nullopt;
  }
  const auto character = multisum::utf8::DecodeForward(pattern, position);
  if (!character.valid) return std::nullopt;
  position += character.length;
  return character.code_point;
}

struct Class {
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
  std::size_t end = 0;  // position after the closing `]`
};

// The class whose `[` stands at START; none when it is malformed.
std::optional<Class> ReadClass(std::string_view pattern, std::size_t start) {
  Class result;
  std::size_t position = start + 1;
  if (position < pattern.size() && pattern[position] == '^') {
    result.negated = true;
    ++position;
  }
  for (;;) {
    if (position >= pattern.size()) return std::nullopt;
    if (pattern[position] == ']' && !result.ranges.empty()) {
      result.end = position + 1;
      return result;
    }
    const std::optional<char32_t> low = ReadMember(pattern, position);
    if (!low) return std::nullopt;
    char32_t high = *low;
    if (position < pattern.size() && pattern[position] == '-') {
      ++position;
      const std::optional<char32_t> end = ReadMember(pattern, position);
      if (!end) return std::nullopt;
      high = *end;
    }
    result.ranges.emplace_back(*low, high);
  }
}

bool IsWellFormed(std::string_view pattern) {
  std::size_t position = 0;
  while (position < pattern.size()) {
    if (pattern[position] == '\\') {
      if (position + 1 >= pattern.size()) return false;
      position += 2;
    } else if (pattern[position] == '[') {
      const std::optional<Class> found = ReadClass(pattern, position);
      if (!found) return false;
      position = found->end;
    } else {
      ++position;
    }
  }
  return true;
}

// The byte that ERROR names is one that its fault is about: the `\` that
// ends the element, the `[` of the class, the misplaced `]` or `-`, or the
// first byte of a member that is no character.
bool PointsAtItsFault(std::string_view pattern, const PatternError& error) {
  if (error.position >= pattern.size()) return false;
  const char byte = pattern[error.position];
  switch (error.fault) {
    case PatternFault::kTrailingEscape: return byte == '\\' && error.position + 1 == pattern.size();
    case PatternFault::kUnclosedClass:
    case PatternFault::kEmptyClass: return byte == '[';
    case PatternFault::kMisplacedBracket: return byte == ']';
    case PatternFault::kMisplacedHyphen: return byte == '-';
    case PatternFault::kInvalidUtf8:
      return !multisum::utf8::DecodeForward(pattern, error.position).valid;
    case PatternFault::kEmptyPattern: return false;
  }
  return false;
}

bool InClass(const Class& found, char32_t code_point) {
  bool member = false;
  for (auto [low, high] : found.ranges) member = member || (low <= code_point && code_point <= high);
  return member != found.negated;
}

class ReferenceMatcher {
 public:
  ReferenceMatcher(std::string_view pattern, std::string_view name)
      : pattern_(pattern), name_(name), tried_((pattern.size() + 1) * (name.size() + 1)) {}

  bool Matches() { return MatchFrom(0, 0); }

 private:
  bool MatchFrom(std::size_t p, std::size_t n) {
    char& seen = tried_[p * (name_.size() + 1) + n];
    if (seen == 0) seen = TryFrom(p, n) ? 1 : 2;
    return seen == 1;
  }

  bool TryFrom(std::size_t p, std::size_t n) {
    if (p == pattern_.size()) return n == name_.size();
    const char token = pattern_[p];
    if (token == '*') {
      return MatchFrom(p + 1, n) || (n < name_.size() && MatchFrom(p, n + CharacterAt(n).length));
    }
    if (n == name_.size()) return false;
    const auto character = CharacterAt(n);
    if (token == '?') return MatchFrom(p + 1, n + character.length);
    if (token == '[') {
      const Class found = *ReadClass(pattern_, p);
      const char32_t code_point = character.valid ? character.code_point : kReplacement;
      return InClass(found, code_point) && MatchFrom(found.end, n + character.length);
    }
    if (token == '\\') return pattern_[p + 1] == name_[n] && MatchFrom(p + 2, n + 1);
    return token == name_[n] && MatchFrom(p + 1, n + 1);
  }

  multisum::utf8::Character CharacterAt(std::size_t n) const {
    return multisum::utf8::DecodeForward(name_, n);
  }

  std::string_view pattern_;
  std::string_view name_;
  std::vector<char> tried_;  // 0: not yet, 1: matches, 2: does not
};

// A name that the well-formed PATTERN likely matches: literal bytes as they
// stand, a few bytes of FILLER for each `*` and one for each `?`, and the
// lowest member of each class that is not negated.
std::string NameFromPattern(std::string_view pattern, std::string_view filler) {
  std::size_t next = 0;
  auto fill = [&] { return filler.empty() ? 'x' : filler[next++ % filler.size()]; };
  std::string name;
  std::size_t p = 0;
  while (p < pattern.size()) {
    const char token = pattern[p];
    if (token == '\\') {
      name += pattern[p + 1];
      p += 2;
    } else if (token == '*') {
      for (int count = static_cast<unsigned char>(fill()) % 4; count > 0; --count) name += fill();
      ++p;
    } else if (token == '?') {
      name += fill();
      ++p;
    } else if (token == '[') {
      const Class found = *ReadClass(pattern, p);
      if (found.negated) {
        name += fill();
      } else {
        name += multisum::utf8::Encode(found.ranges.front().first);
      }
      p = found.end;
    } else {
      name += token;
      ++p;
    }
  }
  return name;
}

std::vector<std::string_view> SplitAtNul(std::string_view bytes) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nul = bytes.find('\0', start);
    parts.push_back(bytes.substr(start, std::min(nul, bytes.size()) - start).substr(0, kNameLimit));
    if (nul == std::string_view::npos) return parts;
    start = nul + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view pattern = rest.substr(0, data[0]);
  const std::string_view names = rest.substr(pattern.size());

  Require(multisum::expand::HoldsSpecialCharacter(pattern) ==
          (pattern.find_first_of("*?[\\") != std::string_view::npos));
  Require(multisum::expand::FindSpecialCharacter(pattern) == pattern.find_first_of("*?[\\"));

  std::optional<ElementPattern> compiled = ElementPattern::Compile(pattern);
  Require(compiled.has_value() == IsWellFormed(pattern));
  if (!compiled) {
    const auto parsed = ElementPattern::Parse(pattern);
    const PatternError* error = std::get_if<PatternError>(&parsed);
    Require(error != nullptr && PointsAtItsFault(pattern, *error));
    return 0;
  }
  for (std::string_view name : SplitAtNul(names)) {
    Require(compiled->Matches(name) == ReferenceMatcher(pattern, name).Matches());
  }
  const std::string made = NameFromPattern(pattern, names);
  Require(compiled->Matches(made) == ReferenceMatcher(pattern, made).Matches());
  return 0;
}
