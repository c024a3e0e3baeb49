// One path element of an operand as a pattern: its syntax and its matching
// against the entry names of a directory.
//
// `*` is any run of characters, `?` one character, `[...]` one character
// that is a member (`[^...]` one that is not), `\` takes the next byte
// literally, and every other byte matches itself. A character is one UTF-8
// encoded character of the name, or a single byte that begins no valid
// sequence; in a class such a byte compares as U+FFFD.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "expand/character_class.hpp"

namespace multisum::expand {

// Whether TEXT holds a byte that makes it a pattern: `*`, `?`, `[` or `\`.
bool HoldsSpecialCharacter(std::string_view text);

// Position of the first such byte, or npos.
std::size_t FindSpecialCharacter(std::string_view text);

// What makes a pattern malformed. A walk only needs to know that it is; a
// command line that gives a pattern as an option's value says which.
enum class PatternFault : std::uint8_t {
  kTrailingEscape,    // a `\` with nothing after it to take literally
  kUnclosedClass,     // a `[` whose element ends before the class is closed
  kEmptyClass,        // a class closed before its first member: `[]`, `[^]`
  kMisplacedBracket,  // an unescaped `]` where a member or a range's end belongs
  kMisplacedHyphen,   // an unescaped `-` where a member or a range's end belongs
  kInvalidUtf8,       // a member that is not one valid UTF-8 character
  kEmptyPattern,      // no byte at all, where a pattern must name something
};

struct PatternError {
  PatternFault fault;
  std::size_t position;  // the byte that shows it, from 0: the `[` of a class
};

// What is wrong, in words: "the class opened at byte 1 is never closed",
// counting bytes from 1.
std::string DescribePatternError(const PatternError& error);

class ElementPattern {
 public:
  // The pattern of ELEMENT, or what makes it malformed: a trailing `\`, an
  // unclosed class, a class without members, an unescaped `]` or `-` where
  // a member or the end of a range belongs, or a member that is not a valid
  // UTF-8 character. The first fault met from the left is the one told.
  static std::variant<ElementPattern, PatternError> Parse(std::string_view element);

  // The pattern of ELEMENT, or none when it is malformed.
  static std::optional<ElementPattern> Compile(std::string_view element);

  // Whether NAME matches as a whole. Takes time linear in the length of NAME
  // for a given pattern; reuses scratch space kept in the pattern, hence not
  // const.
  bool Matches(std::string_view name);

 private:
  enum class Kind : std::uint8_t { kLiteral, kAnyCharacter, kClass, kStar };

  struct Token {
    Kind kind;
    unsigned char byte;          // kLiteral
    std::uint32_t class_index;   // kClass
  };

  // A set of token indices, one bit each; index `tokens_.size()` stands for
  // the whole pattern matched.
  using Word = std::uint64_t;

  // A character is at most four bytes long, so from one name position the
  // live states reach at most four positions ahead: five sets in a ring.
  static constexpr std::size_t kRingSize = 5;

  void Append(Token token);
  void Prepare();
  bool MatchesWithoutStar(std::string_view name) const;
  bool HasLiteralEnds(std::string_view name) const;
  bool MatchesByStates(std::string_view name);
  Word* Slot(std::size_t position) { return ring_.data() + position % kRingSize * words_; }
  bool RingIsEmpty() const;

  std::vector<Token> tokens_;
  std::vector<CharacterClass> classes_;
  std::size_t minimum_length_ = 0;  // bytes that every match needs
  bool has_star_ = false;
  bool matches_everything_ = false;
  std::string literal_prefix_;  // bytes every match starts with
  std::string literal_suffix_;  // and ends with

  std::size_t words_ = 0;  // per set of token indices
  std::vector<Word> star_mask_;
  std::vector<Word> any_mask_;
  std::vector<Word> class_mask_;
  // The literal tokens of each byte value: literal_slot_ picks a row of
  // literal_masks_, row 0 being empty for bytes that no literal holds.
  std::array<std::uint16_t, 256> literal_slot_{};
  std::vector<Word> literal_masks_;
  std::vector<Word> ring_;
};

}  // namespace multisum::expand
