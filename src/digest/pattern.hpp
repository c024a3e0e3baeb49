// One path element of an operand as a pattern: its syntax and its matching
// against the entry names of a directory.
//
// `*` is any run of characters, `?` one character, `[...]` one character
// that is a member (`[^...]` one that is not), `\` takes the next byte
// literally, and every other byte matches itself. A character is one UTF-8
// encoded character of the name, or a single byte that begins no valid
// sequence; in a class such a byte compares as U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace multisum::digest {

// Whether TEXT holds a byte that makes it a pattern: `*`, `?`, `[` or `\`.
bool HoldsSpecialCharacter(std::string_view text);

// Position of the first such byte, or npos.
std::size_t FindSpecialCharacter(std::string_view text);

// The members of a bracket class as sorted, disjoint code point ranges.
class CharacterClass {
 public:
  explicit CharacterClass(bool negated) : negated_(negated) {}

  // Adds LOW to HIGH inclusive; nothing when HIGH is below LOW.
  void AddRange(char32_t low, char32_t high);

  // Sorts and merges the ranges; call once, after the last AddRange.
  void Seal();

  bool Contains(char32_t code_point) const;

 private:
  bool negated_;
  std::vector<std::pair<char32_t, char32_t>> ranges_;
};

class ElementPattern {
 public:
  // The pattern of ELEMENT, or none when the element is malformed: a trailing
  // `\`, an unclosed class, a class without members, an unescaped `]` or `-`
  // where a member or the end of a range belongs, or a member that is not a
  // valid UTF-8 character.
  static std::optional<ElementPattern> Compile(std::string_view element);

  // Whether NAME matches as a whole. Takes time linear in the length of NAME
  // for a given pattern; reuses scratch space kept in the pattern, hence not
  // const.
  bool Matches(std::string_view name);

 private:
  enum class Kind : std::uint8_t { kLiteral, kAnyCharacter, kClass, kStar };

  struct Token {
    Kind kind;
    unsigned char byte;       // kLiteral
    std::uint32_t class_index; // kClass
  };

  // A set of pattern positions that can be cleared in constant time.
  class StateSet {
   public:
    void Reserve(std::size_t capacity);
    bool Insert(std::uint32_t state);
    bool Contains(std::uint32_t state) const;
    bool Empty() const { return count_ == 0; }
    void Clear() { count_ = 0; }
    const std::uint32_t* begin() const { return dense_.data(); }
    const std::uint32_t* end() const { return dense_.data() + count_; }

   private:
    std::vector<std::uint32_t> dense_;
    std::vector<std::uint32_t> sparse_;
    std::uint32_t count_ = 0;
  };

  // A character is at most four bytes long, so from one name position the
  // live states reach at most four positions ahead: five sets in a ring.
  static constexpr std::size_t kRingSize = 5;

  void Append(Token token);
  bool MatchesWithoutStar(std::string_view name) const;
  bool MatchesByStates(std::string_view name);
  void AddState(StateSet& set, std::uint32_t state) const;
  bool StepOne(std::string_view name, std::size_t position);

  std::vector<Token> tokens_;
  std::vector<CharacterClass> classes_;
  std::size_t minimum_length_ = 0;  // bytes that every match needs
  bool has_star_ = false;
  bool matches_everything_ = false;
  std::vector<StateSet> ring_;  // made on first use
};

}  // namespace multisum::digest
