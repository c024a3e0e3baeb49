#include "digest/pattern.hpp"

#include <algorithm>

#include "base/utf8.hpp"

namespace multisum::digest {
namespace {

constexpr std::string_view kSpecialCharacters = "*?[\\";

// The member character at POSITION inside a class, escaped or not, moving
// POSITION past it. None where no member may stand: at the end of the
// element, at an unescaped `]` or `-`, or at bytes that are not one valid
// UTF-8 character.
std::optional<char32_t> ParseMember(std::string_view element, std::size_t& position) {
  if (position >= element.size()) return std::nullopt;
  const char byte = element[position];
  if (byte == ']' || byte == '-') return std::nullopt;
  if (byte == '\\' && ++position >= element.size()) return std::nullopt;
  const utf8::Character character = utf8::DecodeForward(element, position);
  if (!character.valid) return std::nullopt;
  position += character.length;
  return character.code_point;
}

// The class whose `[` stands just before POSITION, moving POSITION past its
// closing `]`. None when the class is malformed.
std::optional<CharacterClass> ParseClass(std::string_view element, std::size_t& position) {
  const bool negated = position < element.size() && element[position] == '^';
  if (negated) ++position;
  CharacterClass members(negated);
  bool has_member = false;
  for (;;) {
    if (position >= element.size()) return std::nullopt;
    if (element[position] == ']') {
      if (!has_member) return std::nullopt;
      ++position;
      break;
    }
    const std::optional<char32_t> low = ParseMember(element, position);
    if (!low) return std::nullopt;
    std::optional<char32_t> high = low;
    if (position < element.size() && element[position] == '-') {
      high = ParseMember(element, ++position);
      if (!high) return std::nullopt;
    }
    members.AddRange(*low, *high);
    has_member = true;
  }
  members.Seal();
  return members;
}

}  // namespace

bool HoldsSpecialCharacter(std::string_view text) {
  return FindSpecialCharacter(text) != std::string_view::npos;
}

std::size_t FindSpecialCharacter(std::string_view text) {
  return text.find_first_of(kSpecialCharacters);
}

void CharacterClass::AddRange(char32_t low, char32_t high) {
  if (low <= high) ranges_.emplace_back(low, high);
}

void CharacterClass::Seal() {
  std::sort(ranges_.begin(), ranges_.end());
  std::vector<std::pair<char32_t, char32_t>> merged;
  for (const auto& range : ranges_) {
    if (!merged.empty() && range.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, range.second);
    } else {
      merged.push_back(range);
    }
  }
  ranges_ = std::move(merged);
}

bool CharacterClass::Contains(char32_t code_point) const {
  // The first range that starts above the code point; the one before it is
  // the only one that can hold it.
  auto after = std::upper_bound(
      ranges_.begin(), ranges_.end(), code_point,
      [](char32_t value, const std::pair<char32_t, char32_t>& range) { return value < range.first; });
  const bool member = after != ranges_.begin() && code_point <= std::prev(after)->second;
  return member != negated_;
}

std::optional<ElementPattern> ElementPattern::Compile(std::string_view element) {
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
        if (position >= element.size()) return std::nullopt;
        pattern.Append({Kind::kLiteral, static_cast<unsigned char>(element[position++]), 0});
        break;
      case '[': {
        std::optional<CharacterClass> members = ParseClass(element, position);
        if (!members) return std::nullopt;
        pattern.classes_.push_back(std::move(*members));
        pattern.Append(
            {Kind::kClass, 0, static_cast<std::uint32_t>(pattern.classes_.size() - 1)});
        break;
      }
      default:
        pattern.Append({Kind::kLiteral, static_cast<unsigned char>(byte), 0});
    }
  }
  pattern.matches_everything_ =
      pattern.tokens_.size() == 1 && pattern.tokens_.front().kind == Kind::kStar;
  return pattern;
}

// Runs of `*` match what one `*` matches, so they are kept as one, which
// keeps the number of live states down.
void ElementPattern::Append(Token token) {
  if (token.kind == Kind::kStar) {
    if (!tokens_.empty() && tokens_.back().kind == Kind::kStar) return;
    has_star_ = true;
  } else {
    ++minimum_length_;
  }
  tokens_.push_back(token);
}

bool ElementPattern::Matches(std::string_view name) {
  if (matches_everything_) return true;
  if (name.size() < minimum_length_) return false;
  return has_star_ ? MatchesByStates(name) : MatchesWithoutStar(name);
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
    const utf8::Character character = utf8::DecodeForward(name, position);
    if (token.kind == Kind::kClass && !classes_[token.class_index].Contains(character.code_point)) {
      return false;
    }
    position += character.length;
  }
  return position == name.size();
}

// Follows every way through the pattern at once: the set for a name
// position holds each token index that some way reaches there, so the work
// is bounded by the name length times the number of tokens, never by the
// number of ways. The index one past the last token means "pattern done".
bool ElementPattern::MatchesByStates(std::string_view name) {
  if (ring_.empty()) {
    ring_.resize(kRingSize);
    for (StateSet& set : ring_) set.Reserve(tokens_.size() + 1);
  }
  for (StateSet& set : ring_) set.Clear();
  AddState(ring_[0], 0);
  for (std::size_t position = 0; position < name.size(); ++position) {
    if (!StepOne(name, position)) return false;
  }
  return ring_[name.size() % kRingSize].Contains(static_cast<std::uint32_t>(tokens_.size()));
}

// Moves the states at POSITION forward over the character or byte there.
// False when no state is left anywhere ahead.
bool ElementPattern::StepOne(std::string_view name, std::size_t position) {
  StateSet& here = ring_[position % kRingSize];
  if (here.Empty()) {
    return std::any_of(ring_.begin(), ring_.end(), [](const StateSet& set) { return !set.Empty(); });
  }
  const utf8::Character character = utf8::DecodeForward(name, position);
  StateSet& after_character = ring_[(position + character.length) % kRingSize];
  StateSet& after_byte = ring_[(position + 1) % kRingSize];
  const auto byte = static_cast<unsigned char>(name[position]);
  for (const std::uint32_t state : here) {
    if (state == tokens_.size()) continue;
    const Token& token = tokens_[state];
    switch (token.kind) {
      case Kind::kStar:
        AddState(after_character, state);
        break;
      case Kind::kAnyCharacter:
        AddState(after_character, state + 1);
        break;
      case Kind::kClass:
        if (classes_[token.class_index].Contains(character.code_point)) {
          AddState(after_character, state + 1);
        }
        break;
      case Kind::kLiteral:
        if (byte == token.byte) AddState(after_byte, state + 1);
        break;
    }
  }
  here.Clear();
  return true;
}

// Adds STATE and, since a `*` may match nothing, the state after every `*`
// that it stands on.
void ElementPattern::AddState(StateSet& set, std::uint32_t state) const {
  while (set.Insert(state) && state < tokens_.size() && tokens_[state].kind == Kind::kStar) {
    ++state;
  }
}

void ElementPattern::StateSet::Reserve(std::size_t capacity) {
  dense_.resize(capacity);
  sparse_.resize(capacity);
}

bool ElementPattern::StateSet::Insert(std::uint32_t state) {
  if (Contains(state)) return false;
  dense_[count_] = state;
  sparse_[state] = count_++;
  return true;
}

bool ElementPattern::StateSet::Contains(std::uint32_t state) const {
  const std::uint32_t slot = sparse_[state];
  return slot < count_ && dense_[slot] == state;
}

}  // namespace multisum::digest
