#include "expand/pattern.hpp"

#include <algorithm>
#include <bit>
#include <utility>

#include "base/utf8.hpp"

namespace multisum::expand {
namespace {

constexpr std::string_view kSpecialCharacters = "*?[\\";

// A class member or element parsed, or the fault that stops it.
template <typename T>
using Parsed = std::variant<T, PatternError>;

PatternError Fault(PatternFault fault, std::size_t position) { return {fault, position}; }

// The member character at POSITION inside the class whose `[` stands at
// OPENING, escaped or not, moving POSITION past it. A fault where no member
// may stand: at the end of the element, at an unescaped `]` or `-`, or at
// bytes that are not one valid UTF-8 character.
Parsed<char32_t> ParseMember(std::string_view element, std::size_t opening,
                             std::size_t& position) {
  if (position >= element.size()) return Fault(PatternFault::kUnclosedClass, opening);
  const char byte = element[position];
  if (byte == ']') return Fault(PatternFault::kMisplacedBracket, position);
  if (byte == '-') return Fault(PatternFault::kMisplacedHyphen, position);
  if (byte == '\\' && ++position >= element.size()) {
    return Fault(PatternFault::kTrailingEscape, position - 1);
  }
  const utf8::Character character = utf8::DecodeForward(element, position);
  if (!character.valid) return Fault(PatternFault::kInvalidUtf8, position);
  position += character.length;
  return character.code_point;
}

// The class whose `[` stands just before POSITION, moving POSITION past its
// closing `]`; the fault that makes it malformed otherwise.
Parsed<CharacterClass> ParseClass(std::string_view element, std::size_t& position) {
  const std::size_t opening = position - 1;
  const bool negated = position < element.size() && element[position] == '^';
  if (negated) ++position;
  CharacterClass members(negated);
  bool has_member = false;
  for (;;) {
    if (position >= element.size()) return Fault(PatternFault::kUnclosedClass, opening);
    if (element[position] == ']') {
      if (!has_member) return Fault(PatternFault::kEmptyClass, opening);
      ++position;
      break;
    }
    const Parsed<char32_t> low = ParseMember(element, opening, position);
    if (const PatternError* error = std::get_if<PatternError>(&low)) return *error;
    Parsed<char32_t> high = low;
    if (position < element.size() && element[position] == '-') {
      high = ParseMember(element, opening, ++position);
      if (const PatternError* error = std::get_if<PatternError>(&high)) return *error;
    }
    members.AddRange(std::get<char32_t>(low), std::get<char32_t>(high));
    has_member = true;
  }
  members.Seal();
  return members;
}

// The character at POSITION; plain ASCII needs no decoder.
utf8::Character CharacterAt(std::string_view name, std::size_t position) {
  const auto byte = static_cast<unsigned char>(name[position]);
  if (byte < 0x80) return {byte, 1, true};
  return utf8::DecodeForward(name, position);
}

}  // namespace

bool HoldsSpecialCharacter(std::string_view text) {
  return FindSpecialCharacter(text) != std::string_view::npos;
}

std::size_t FindSpecialCharacter(std::string_view text) {
  return text.find_first_of(kSpecialCharacters);
}

std::string DescribePatternError(const PatternError& error) {
  const std::string byte = "byte " + std::to_string(error.position + 1);
  switch (error.fault) {
    case PatternFault::kTrailingEscape: return "the \\ at " + byte + " escapes nothing";
    case PatternFault::kUnclosedClass: return "the class opened at " + byte + " is never closed";
    case PatternFault::kEmptyClass:
      return "the class opened at " + byte + " has no member (a member ] is written \\])";
    case PatternFault::kMisplacedBracket:
      return "the ] at " + byte + " stands where a member or the end of a range belongs" +
             " (a member ] is written \\])";
    case PatternFault::kMisplacedHyphen:
      return "the - at " + byte + " stands where a member or the end of a range belongs" +
             " (a member - is written \\-)";
    case PatternFault::kInvalidUtf8:
      return "the class member at " + byte + " is not a valid UTF-8 character";
    case PatternFault::kEmptyPattern: return "it is empty";
  }
  return "";
}

std::optional<ElementPattern> ElementPattern::Compile(std::string_view element) {
  Parsed<ElementPattern> parsed = Parse(element);
  if (ElementPattern* pattern = std::get_if<ElementPattern>(&parsed)) return std::move(*pattern);
  return std::nullopt;
}

std::variant<ElementPattern, PatternError> ElementPattern::Parse(std::string_view element) {
  ElementPattern pattern;
  std::size_t position = 0;
  while (position < element.size()) {
    const char byte = element[position++];
    switch (byte) {
      case '*':
        pattern.Append({Kind::kStar, 0, 0});
        break;
      case '?':
        pattern.Append({Kind::kAnyCharacter, 0, 0});
        break;
      case '\\':
        if (position >= element.size()) return Fault(PatternFault::kTrailingEscape, position - 1);
        pattern.Append({Kind::kLiteral, static_cast<unsigned char>(element[position++]), 0});
        break;
      case '[': {
        Parsed<CharacterClass> members = ParseClass(element, position);
        if (const PatternError* error = std::get_if<PatternError>(&members)) return *error;
        pattern.classes_.push_back(std::move(std::get<CharacterClass>(members)));
        pattern.Append(
            {Kind::kClass, 0, static_cast<std::uint32_t>(pattern.classes_.size() - 1)});
        break;
      }
      default:
        pattern.Append({Kind::kLiteral, static_cast<unsigned char>(byte), 0});
    }
  }
  pattern.Prepare();
  return pattern;
}

// Runs of `*` match what one `*` matches, so they are kept as one. That
// keeps the states few, and it lets the states that a `*` reaches without
// taking a character be found in one step.
void ElementPattern::Append(Token token) {
  if (token.kind == Kind::kStar) {
    if (!tokens_.empty() && tokens_.back().kind == Kind::kStar) return;
    has_star_ = true;
  } else {
    ++minimum_length_;
  }
  tokens_.push_back(token);
}

// Derives what the matching needs from the tokens, once per element.
void ElementPattern::Prepare() {
  matches_everything_ = tokens_.size() == 1 && has_star_;
  for (const Token& token : tokens_) {
    if (token.kind != Kind::kLiteral) break;
    literal_prefix_ += static_cast<char>(token.byte);
  }
  for (auto token = tokens_.rbegin(); token != tokens_.rend() && token->kind == Kind::kLiteral;
       ++token) {
    literal_suffix_.insert(literal_suffix_.begin(), static_cast<char>(token->byte));
  }
  if (!has_star_ || matches_everything_) return;

  words_ = (tokens_.size() + 1 + 63) / 64;
  star_mask_.assign(words_, 0);
  any_mask_.assign(words_, 0);
  class_mask_.assign(words_, 0);
  literal_masks_.assign(words_, 0);  // row 0
  ring_.assign(kRingSize * words_, 0);
  for (std::size_t index = 0; index < tokens_.size(); ++index) {
    const Token& token = tokens_[index];
    const Word bit = Word{1} << (index % 64);
    const std::size_t word = index / 64;
    switch (token.kind) {
      case Kind::kStar: star_mask_[word] |= bit; break;
      case Kind::kAnyCharacter: any_mask_[word] |= bit; break;
      case Kind::kClass: class_mask_[word] |= bit; break;
      case Kind::kLiteral:
        if (literal_slot_[token.byte] == 0) {
          literal_slot_[token.byte] = static_cast<std::uint16_t>(literal_masks_.size() / words_);
          literal_masks_.resize(literal_masks_.size() + words_, 0);
        }
        literal_masks_[literal_slot_[token.byte] * words_ + word] |= bit;
        break;
    }
  }
}

bool ElementPattern::Matches(std::string_view name) {
  if (matches_everything_) return true;
  if (name.size() < minimum_length_) return false;
  if (!has_star_) return MatchesWithoutStar(name);
  return HasLiteralEnds(name) && MatchesByStates(name);
}

// Without `*` each token takes the one character or byte in front of it, so
// a single walk decides.
bool ElementPattern::MatchesWithoutStar(std::string_view name) const {
  std::size_t position = 0;
  for (const Token& token : tokens_) {
    if (position >= name.size()) return false;
    if (token.kind == Kind::kLiteral) {
      if (static_cast<unsigned char>(name[position]) != token.byte) return false;
      ++position;
      continue;
    }
    const utf8::Character character = CharacterAt(name, position);
    if (token.kind == Kind::kClass && !classes_[token.class_index].Contains(character.code_point)) {
      return false;
    }
    position += character.length;
  }
  return position == name.size();
}

// Literal tokens at either end of the pattern take the first and last bytes
// of every match, which rules most names out before any state is followed.
bool ElementPattern::HasLiteralEnds(std::string_view name) const {
  return name.substr(0, literal_prefix_.size()) == literal_prefix_ &&
         name.substr(name.size() - literal_suffix_.size()) == literal_suffix_;
}

// Follows every way through the pattern at once: the set for a name
// position holds each token index that some way reaches there, so the work
// is bounded by the name length times the words of a set, never by the
// number of ways.
bool ElementPattern::MatchesByStates(std::string_view name) {
  std::fill(ring_.begin(), ring_.end(), 0);
  Slot(0)[0] = 1;
  const std::size_t words = words_;
  for (std::size_t position = 0;; ++position) {
    Word* here = Slot(position);
    // A `*` may take no character: where it stands, so does the token after it.
    Word carry = 0;
    bool live = false;
    for (std::size_t i = 0; i < words; ++i) {
      const Word stars = here[i] & star_mask_[i];
      here[i] |= (stars << 1) | carry;
      carry = stars >> 63;
      live = live || here[i] != 0;
    }
    if (position == name.size()) {
      const std::size_t done = tokens_.size();
      return (here[done / 64] >> (done % 64)) & 1;
    }
    if (!live) {
      if (RingIsEmpty()) return false;
      continue;
    }
    const utf8::Character character = CharacterAt(name, position);
    Word* after_character = Slot(position + character.length);
    Word* after_byte = Slot(position + 1);
    const Word* literals =
        literal_masks_.data() + literal_slot_[static_cast<unsigned char>(name[position])] * words;
    Word carry_any = 0;
    Word carry_literal = 0;
    for (std::size_t i = 0; i < words; ++i) {
      after_character[i] |= here[i] & star_mask_[i];
      const Word any = here[i] & any_mask_[i];
      after_character[i] |= (any << 1) | carry_any;
      carry_any = any >> 63;
      const Word literal = here[i] & literals[i];
      after_byte[i] |= (literal << 1) | carry_literal;
      carry_literal = literal >> 63;
      for (Word classes = here[i] & class_mask_[i]; classes != 0; classes &= classes - 1) {
        const std::size_t index = i * 64 + static_cast<std::size_t>(std::countr_zero(classes));
        if (classes_[tokens_[index].class_index].Contains(character.code_point)) {
          after_character[(index + 1) / 64] |= Word{1} << ((index + 1) % 64);
        }
      }
      here[i] = 0;
    }
  }
}

bool ElementPattern::RingIsEmpty() const {
  return std::all_of(ring_.begin(), ring_.end(), [](Word word) { return word == 0; });
}

}  // namespace multisum::expand
