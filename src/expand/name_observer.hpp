// What the expansion tells as it finds names, for whoever counts them while
// a walk goes on.
#pragma once

#include <string_view>

namespace multisum::expand {

// Called from the thread that takes the names, one call at a time. Every
// name yielded is found once; a name found twice (by two walks, or named and
// walked) is found twice and dropped once.
class NameObserver {
 public:
  virtual ~NameObserver() = default;
  // NAME will be yielded, unless it is dropped as a repeat.
  virtual void NameFound(std::string_view name) = 0;
  // NAME, found before, is found again and will not be yielded again.
  virtual void RepeatDropped(std::string_view name) = 0;
  // No name is found any more: the counts are the totals.
  virtual void AllFound() = 0;
};

}  // namespace multisum::expand
