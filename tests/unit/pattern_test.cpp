// The element patterns: which elements are malformed, what a well-formed one
// matches, and agreement with a plain backtracking matcher on random input.
#include "expand/pattern.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <variant>
#include <vector>

#include "base/utf8.hpp"
#include "support/case_names.hpp"

namespace multisum::expand {
namespace {

bool Matches(std::string_view element, std::string_view name) {
  std::optional<ElementPattern> pattern = ElementPattern::Compile(element);
  if (!pattern) ADD_FAILURE() << "malformed: " << element;
  return pattern && pattern->Matches(name);
}

TEST(PatternSyntax, SpecialCharactersAreExactlyTheFourPatternBytes) {
  EXPECT_FALSE(HoldsSpecialCharacter(""));
  EXPECT_FALSE(HoldsSpecialCharacter("a]b^-!.{x,y}~"));
  for (const char* text : {"*", "a?", "[", "x\\y"}) EXPECT_TRUE(HoldsSpecialCharacter(text)) << text;
  EXPECT_EQ(FindSpecialCharacter("ab/c?d*"), 4u);
}

struct MalformedCase {
  const char* element;
  PatternFault fault;
  std::size_t position;  // from 0
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(std::string(c.element));
}

class MalformedElement : public ::testing::TestWithParam<MalformedCase> {};

// A malformed element compiles to nothing for the walk, and tells its
// fault at the byte that shows it, the first from the left.
TEST_P(MalformedElement, TellsItsFaultWhereItShows) {
  const MalformedCase& c = GetParam();
  EXPECT_FALSE(ElementPattern::Compile(c.element));
  const std::variant<ElementPattern, PatternError> parsed = ElementPattern::Parse(c.element);
  ASSERT_TRUE(std::holds_alternative<PatternError>(parsed));
  const PatternError& error = std::get<PatternError>(parsed);
  EXPECT_EQ(error.fault, c.fault);
  EXPECT_EQ(error.position, c.position);
}

using enum PatternFault;

INSTANTIATE_TEST_SUITE_P(
    PatternSyntax, MalformedElement,
    ::testing::Values(MalformedCase{"abc\\", kTrailingEscape, 3},
                      MalformedCase{"[a\\", kTrailingEscape, 2},  // inside a class too
                      MalformedCase{"[abc", kUnclosedClass, 0},
                      MalformedCase{"[", kUnclosedClass, 0},
                      MalformedCase{"[^", kUnclosedClass, 0},
                      MalformedCase{"[a-", kUnclosedClass, 0},  // a range cut off by the end
                      MalformedCase{"x*[y", kUnclosedClass, 2},  // after well-formed parts
                      MalformedCase{"[]", kEmptyClass, 0},
                      MalformedCase{"a[^]", kEmptyClass, 1},
                      MalformedCase{"[]a]", kEmptyClass, 0},  // `]` cannot be the first member
                      MalformedCase{"[a-]", kMisplacedBracket, 3},  // nor the end of a range
                      MalformedCase{"[-a]", kMisplacedHyphen, 1},   // nor can `-`
                      MalformedCase{"[a-c-e]", kMisplacedHyphen, 4},
                      MalformedCase{"[a--]", kMisplacedHyphen, 3},
                      MalformedCase{"[\xff]", kInvalidUtf8, 1},
                      MalformedCase{"[\xc3]", kInvalidUtf8, 1},  // a sequence cut short
                      MalformedCase{"[a-\xff]", kInvalidUtf8, 3},
                      MalformedCase{"[\\\xe9]", kInvalidUtf8, 2},  // an escaped byte
                      MalformedCase{"[\xed\xa0\x80]", kInvalidUtf8, 1},  // a surrogate
                      // The first fault met from the left is the one told.
                      MalformedCase{"[]x\\", kEmptyClass, 0},
                      MalformedCase{"\\[x\\", kTrailingEscape, 3}),
    test::NameByBytes(&MalformedCase::element));  // `\[` opens none

TEST(PatternSyntax, FaultsAreToldWithTheBytesCountedFromOne) {
  EXPECT_EQ(DescribePatternError({kTrailingEscape, 3}), "the \\ at byte 4 escapes nothing");
  EXPECT_EQ(DescribePatternError({kUnclosedClass, 0}), "the class opened at byte 1 is never closed");
  EXPECT_EQ(DescribePatternError({kEmptyClass, 1}),
            "the class opened at byte 2 has no member (a member ] is written \\])");
  EXPECT_EQ(DescribePatternError({kMisplacedBracket, 3}),
            "the ] at byte 4 stands where a member or the end of a range belongs (a member ] "
            "is written \\])");
  EXPECT_EQ(DescribePatternError({kMisplacedHyphen, 1}),
            "the - at byte 2 stands where a member or the end of a range belongs (a member - "
            "is written \\-)");
  EXPECT_EQ(DescribePatternError({kInvalidUtf8, 0}),
            "the class member at byte 1 is not a valid UTF-8 character");
}

struct MatchCase {
  const char* element;
  const char* name;
  bool matches;
};

const MatchCase kMatchCases[] = {
    // The whole name must match.
    {"", "", true},
    {"", "a", false},
    {"abc", "abc", true},
    {"abc", "abcd", false},
    {"abc", "ab", false},
    // `*` and `?`, a leading dot included.
    {"*", ".hidden", true},
    {"*.txt", ".b.txt", true},
    {"*.txt", "c.TXT", false},
    {"?b", ".b", true},
    {"a*b*c", "aXXbYYc", true},
    {"a*b*c", "aXXcYYb", false},
    {"*a", "ba", true},
    {"a**", "a", true},
    {"?", "", false},
    {"??", "a", false},
    // A character is one UTF-8 character; an invalid byte is one of its own.
    {"?", "\xc3\xa9", true},
    {"??", "\xc3\xa9", false},
    {"?", "\xe2\x82\xac", true},
    {"?", "\xf0\x9f\x98\x80", true},
    {"?", "\xff", true},
    {"??", "\xc3\x28", true},   // C3 then "(": not one character
    {"?", "\xc3\x28", false},
    {"?", "\xed\xa0\x80", false},  // a surrogate is three invalid bytes
    {"???", "\xed\xa0\x80", true},
    {"a*?", "a\xe2\x82\xac", true},
    {"*?", "\xe2\x82", true},
    // A literal byte may take part of a character.
    {"\xc3*", "\xc3\xa9", true},
    {"\xc3?", "\xc3\xa9", true},
    {"*\xa9", "\xc3\xa9", false},  // `*` stops only between characters
    // Escapes outside a class take the next byte.
    {"a\\.txt", "a.txt", true},
    {"\\*", "*", true},
    {"\\*", "a", false},
    {"\\[x].txt", "[x].txt", true},
    {"\\\xc3\xa9", "\xc3\xa9", true},
    // Other bytes are themselves.
    {"]", "]", true},
    {"a^-!", "a^-!", true},
    {"\xff", "\xff", true},
    // Classes.
    {"[x].txt", "x.txt", true},
    {"[x].txt", "[x].txt", false},
    {"[abc]", "b", true},
    {"[abc]", "d", false},
    {"[abc]", "ab", false},
    {"[a-c]", "b", true},
    {"[a-c]", "d", false},
    {"[z-a]", "a", false},
    {"[z-a]", "z", false},
    {"[z-ab]", "b", true},
    {"[^z-a]", "q", true},
    {"[a-a]", "a", true},
    {"[!a]*", "!x", true},
    {"[!a]*", "a", true},
    {"[!a]*", "b", false},
    {"[^a]*", "b", true},
    {"[^a]*", "a", false},
    {"[^a]", "", false},
    {"[^a]", "bc", false},
    {"[a^]", "^", true},
    {"[^^]", "^", false},
    {"[\\^]", "^", true},
    {"[\\]a]", "]", true},
    {"[\\-a]", "-", true},
    {"[a\\-c]", "b", false},
    {"[\\a-\\c]", "b", true},
    {"[*?[!]", "[", true},
    {"[*?[!]", "x", false},
    {"[[:digit:]]", "d]", true},
    {"[[:digit:]]", "5", false},
    {"[[:digit:]]", ":]", true},
    // Classes compare code points.
    {"[\xc3\xa9]", "\xc3\xa9", true},
    {"[\xc3\xa9]", "\xc3", false},
    {"[a-\xc3\xbf]", "\xc3\xa9", true},
    {"[\xe2\x82\xac-\xf0\x9f\x98\x80]", "\xef\xbc\xa1", true},
    {"[^\xc3\xa9]", "\xc3\xa9", false},
    {"[^\xc3\xa9]", "e", true},
    // An invalid byte compares as U+FFFD.
    {"[\xef\xbf\xbd]", "\xff", true},
    {"[\xef\xbf\xbd]", "\xc3", true},
    {"[^\xef\xbf\xbd]", "\xff", false},
    {"[a-z]", "\xff", false},
    {"[^a-z]", "\xff", true},
    {"[\xef\xbf\xbd]?", "\xc3\x28", true},
    // Many stars on a long name that almost matches: quick only when the
    // ways through the pattern are not tried one by one.
    {"*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaac", false},
    {"*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", true},
};

TEST(PatternMatch, TableOfCases) {
  for (const MatchCase& c : kMatchCases) {
    EXPECT_EQ(Matches(c.element, c.name), c.matches)
        << "element '" << c.element << "' name '" << c.name << "'";
  }
}

TEST(PatternMatch, CompiledPatternServesManyNames) {
  // The scratch space kept between calls must not carry states over.
  std::optional<ElementPattern> pattern = ElementPattern::Compile("*a?b*");
  ASSERT_TRUE(pattern);
  const std::pair<const char*, bool> kNames[] = {
      {"xaxb", true}, {"ab", false}, {"aab", true}, {"a\xc3\xa9" "b", true}, {"axb", true},
      {"", false},    {"axbx", true}, {"b", false},
  };
  for (int round = 0; round < 2; ++round) {
    for (const auto& [name, matches] : kNames) EXPECT_EQ(pattern->Matches(name), matches) << name;
  }
}

// ---- The differential check -------------------------------------------------

// A reference that tries every way through the pattern text by plain
// recursion. It expects a well-formed element.
std::size_t CharacterLength(std::string_view text, std::size_t position) {
  return utf8::DecodeForward(text, position).length;
}

char32_t ReadClassCharacter(std::string_view element, std::size_t& i) {
  if (element[i] == '\\') ++i;
  const utf8::Character character = utf8::DecodeForward(element, i);
  i += character.length;
  return character.code_point;
}

// Whether the class starting at ELEMENT[I] (its `[`) takes CODE_POINT; moves
// I past the class.
bool ClassTakes(std::string_view element, std::size_t& i, char32_t code_point) {
  ++i;
  const bool negated = element[i] == '^';
  if (negated) ++i;
  bool member = false;
  while (element[i] != ']') {
    const char32_t low = ReadClassCharacter(element, i);
    char32_t high = low;
    if (element[i] == '-') high = ReadClassCharacter(element, ++i);
    if (low <= code_point && code_point <= high) member = true;
  }
  ++i;
  return member != negated;
}

bool ReferenceMatch(std::string_view element, std::size_t e, std::string_view name, std::size_t n) {
  if (e == element.size()) return n == name.size();
  switch (element[e]) {
    case '*':
      for (std::size_t at = n;; at += CharacterLength(name, at)) {
        if (ReferenceMatch(element, e + 1, name, at)) return true;
        if (at == name.size()) return false;
      }
    case '?':
      return n < name.size() && ReferenceMatch(element, e + 1, name, n + CharacterLength(name, n));
    case '\\':
      return n < name.size() && name[n] == element[e + 1] &&
             ReferenceMatch(element, e + 2, name, n + 1);
    case '[': {
      if (n == name.size()) return false;
      const utf8::Character character = utf8::DecodeForward(name, n);
      return ClassTakes(element, e, character.code_point) &&
             ReferenceMatch(element, e, name, n + character.length);
    }
    default:
      return n < name.size() && name[n] == element[e] && ReferenceMatch(element, e + 1, name, n + 1);
  }
}

// Pieces of names: ASCII, whole multi-byte characters, their loose parts
// and bytes that never begin a character.
const char* const kNamePieces[] = {"a", "b", "-", "]", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                   "\xc3", "\xa9", "\x82", "\xe2\x82", "\xff", "\xef\xbf\xbd"};

// Single characters, valid or not, that no byte after them can extend.
const char* const kCharacters[] = {"a", "b", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xff",
                                   "\xa9"};

// Class members that are valid characters, escaped where they would
// otherwise end the class, make a range or negate it. The second text is
// the character itself.
const std::pair<const char*, const char*> kClassCharacters[] = {
    {"a", "a"},   {"b", "b"},     {"z", "z"},       {"\\^", "^"},
    {"!", "!"},   {"*", "*"},     {"\\]", "]"},     {"\\-", "-"},
    {"\\\\", "\\"}, {"\xc3\xa9", "\xc3\xa9"}, {"\xe2\x82\xac", "\xe2\x82\xac"}, {"\xef\xbf\xbd", "\xef\xbf\xbd"}};

// A random well-formed element together with a name that matches it, or,
// once mutated, may just fail to.
struct ElementAndName {
  std::string element;
  std::string name;
};

class RandomText {
 public:
  explicit RandomText(unsigned seed) : engine_(seed) {}

  std::string Name() {
    std::string name;
    for (std::size_t i = Below(7); i > 0; --i) name += Pick(kNamePieces);
    return name;
  }

  // An element of PIECES pieces, with a `*` for about one piece in
  // STAR_ODDS, and a name made from it.
  ElementAndName ElementWithName(std::size_t pieces, std::size_t star_odds) {
    ElementAndName both;
    for (std::size_t i = 0; i < pieces; ++i) AddPiece(both, star_odds);
    if (Below(2) == 0) Mutate(both.name);
    return both;
  }

 private:
  void AddPiece(ElementAndName& both, std::size_t star_odds) {
    if (Below(star_odds) == 0) {
      both.element += "*";
      for (std::size_t i = Below(3); i > 0; --i) both.name += Pick(kCharacters);
      return;
    }
    switch (Below(4)) {
      case 0:
        both.element += "?";
        both.name += Pick(kCharacters);
        return;
      case 1: {
        const char byte = Pick(kNamePieces)[0];
        both.element += std::string("\\") + byte;
        both.name += byte;
        return;
      }
      case 2:
        AddClass(both);
        return;
      default: {
        const char* piece = Pick(kNamePieces);
        both.element += piece;
        both.name += piece;
      }
    }
  }

  // A class, and in the name a character that it takes: one of its
  // members, or for a negated class U+1F600, above every member.
  void AddClass(ElementAndName& both) {
    const bool negated = Below(3) == 0;
    both.element += negated ? "[^" : "[";
    std::string taken = "\xf0\x9f\x98\x80";
    for (std::size_t i = 1 + Below(3); i > 0; --i) {
      const auto& [text, character] = Pick(kClassCharacters);
      both.element += text;
      // A range may hold nothing, so only a single member is taken; the
      // last member is always one.
      if (i > 1 && Below(3) == 0) {
        both.element += std::string("-") + Pick(kClassCharacters).first;
      } else if (!negated && (i == 1 || Below(2) == 0)) {
        taken = character;
      }
    }
    both.element += "]";
    both.name += taken;
  }

  // Changes, drops or adds one byte.
  void Mutate(std::string& name) {
    const std::size_t at = Below(name.size() + 1);
    const char byte = Pick(kNamePieces)[0];
    switch (Below(3)) {
      case 0:
        if (at < name.size()) name[at] = byte;
        return;
      case 1:
        if (at < name.size()) name.erase(at, 1);
        return;
      default:
        name.insert(at, 1, byte);
    }
  }

  template <typename T, std::size_t N>
  const T& Pick(const T (&choices)[N]) {
    return choices[Below(N)];
  }

  std::size_t Below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(engine_);
  }

  std::mt19937 engine_;
};

void ExpectAgreement(ElementPattern& pattern, const std::string& element, const std::string& name) {
  ASSERT_EQ(pattern.Matches(name), ReferenceMatch(element, 0, name, 0))
      << "element '" << element << "' name '" << name << "'";
}

TEST(PatternMatch, AgreesWithBacktrackingOnShortElements) {
  RandomText random(20240521);
  int matched = 0;
  for (int round = 0; round < 20000; ++round) {
    const ElementAndName both = random.ElementWithName(random.Name().size() % 6, 4);
    std::optional<ElementPattern> pattern = ElementPattern::Compile(both.element);
    ASSERT_TRUE(pattern) << both.element;
    matched += pattern->Matches(both.name);
    ExpectAgreement(*pattern, both.element, both.name);
    for (int i = 0; i < 10; ++i) ExpectAgreement(*pattern, both.element, random.Name());
  }
  // The made names must reach both outcomes often for the check to mean much.
  EXPECT_GT(matched, 5000);
  EXPECT_LT(matched, 18000);
}

// Elements of more than 64 tokens take more than one word per state set.
TEST(PatternMatch, AgreesWithBacktrackingOnLongElements) {
  RandomText random(7);
  int matched = 0;
  for (int round = 0; round < 2000; ++round) {
    const ElementAndName both = random.ElementWithName(60 + random.Name().size() * 10, 40);
    std::optional<ElementPattern> pattern = ElementPattern::Compile(both.element);
    ASSERT_TRUE(pattern) << both.element;
    matched += pattern->Matches(both.name);
    ExpectAgreement(*pattern, both.element, both.name);
  }
  EXPECT_GT(matched, 200);
  EXPECT_LT(matched, 1800);
}

}  // namespace
}  // namespace multisum::expand
