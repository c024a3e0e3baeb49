// The members of a bracket class in an element pattern.
#pragma once

#include <utility>
#include <vector>

namespace multisum::expand {

// Code point ranges, sorted and merged once the class is sealed, so that a
// lookup is a binary search however many members the class was written with.
class CharacterClass {
 public:
  explicit CharacterClass(bool negated) : negated_(negated) {}

  // Adds LOW to HIGH inclusive; nothing when HIGH is below LOW.
  void AddRange(char32_t low, char32_t high);

  // Sorts and merges the ranges; call once, after the last AddRange.
  void Seal();

  // Whether the class takes CODE_POINT, negation applied.
  bool Contains(char32_t code_point) const;

 private:
  bool negated_;
  std::vector<std::pair<char32_t, char32_t>> ranges_;
};

}  // namespace multisum::expand
