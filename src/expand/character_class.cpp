/*
 * Holds a bracket class as code point ranges and answers membership by binary search. The search
 * relies on the order that Seal sets up, so ranges are added first, then sealed, then looked up.
 */
#include "expand/character_class.hpp"

#include <algorithm>
#include <iterator>

namespace multisum::expand {

void CharacterClass::AddRange(char32_t low, char32_t high) {
  if (low <= high) ranges_.emplace_back(low, high);
}

void CharacterClass::Seal() {
  std::sort(ranges_.begin(), ranges_.end());
  std::vector<std::pair<char32_t, char32_t>> merged;
  for (const auto& range : ranges_) {
    // Ranges that merely touch are joined too: a-c and d-f become a-f. The larger end is kept
    // because a-z may be followed by b-d.
    if (!merged.empty() && range.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, range.second);
    } else {
      merged.push_back(range);
    }
  }
  ranges_ = std::move(merged);
}

bool CharacterClass::Contains(char32_t code_point) const {
  // Only the last range that starts at or below the code point can hold it.
  auto after = std::upper_bound(
      ranges_.begin(), ranges_.end(), code_point,
      [](char32_t value, const std::pair<char32_t, char32_t>& range) { return value < range.first; });
  const bool member = after != ranges_.begin() && code_point <= std::prev(after)->second;
  // Negation flips the result, so a negated class without ranges contains every code point.
  return member != negated_;
}

}  // namespace multisum::expand
