// The names of a run one at a time, in byte order and without repeats, while
// the walks that find most of them go on: the names known up front (named,
// matched, read from names files), sorted, merged with the names below each
// directory walked as each walk yields them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "expand/exclude.hpp"
#include "expand/name_list.hpp"
#include "expand/name_observer.hpp"
#include "expand/tree_walk.hpp"

namespace multisum::expand {

// A walk yields only names that begin with its prefix, each above the
// prefix itself. So a walk is begun only once no name below its prefix is
// left to yield, and two walks go on at the same time only where one
// prefix begins the other ("-r . a"): the walks under way at any moment are
// those of the operands that lead to the place the stream has reached, and
// the memory held is theirs, bounded by the depth and the widest directory
// of each, besides the names known up front.
class NameStream {
 public:
  NameStream() = default;
  // HELD: the names known up front, in any order; ROOTS: the directories to
  // walk, each walked once however often it is named (by its prefix), with
  // EXCLUDES (or null). OBSERVER (or null) is told of every name found:
  // those held at the first Next, those of a walk as it lists them.
  NameStream(NameList held, const std::vector<std::string>& roots, ExcludeRules* excludes,
             NameObserver* observer);

  // Joins NAME to the names known up front; only before the first Next.
  void Add(std::string_view name);

  // Puts the next name into NAME; false once there is none. Each name is
  // yielded once, however many ways lead to it.
  bool Next(std::string& name);

  // The directories the walks ended so far could not open or list whole.
  const std::vector<UnreadableDirectory>& Unreadable() const { return unreadable_; }

  // Every name not yet yielded, held in a list, in the same order. The names
  // known up front are handed over as they are when there is nothing to
  // walk; otherwise each is copied as the stream yields it.
  NameList TakeAll();

 private:
  // A walk under way and the name it yields next.
  struct Walking {
    TreeWalk walk;
    std::string name;
  };
  // Where the least name waiting comes from: the held names, or a walk.
  static constexpr std::size_t kHeld = ~std::size_t{0};

  void Start();
  bool LeastWaiting(std::string_view& least, std::size_t& source) const;
  void BeginWalk();
  void Advance(std::size_t source);
  void TellIfAllFound();
  void EndWalk(const TreeWalk& walk);
  void TellAllFound();

  NameList held_;
  bool held_sorted_ = false;
  std::size_t next_held_ = 0;
  std::vector<TreeWalk> roots_;  // by prefix; those from next_root_ on not begun
  std::size_t next_root_ = 0;
  std::vector<Walking> walking_;
  std::string last_;  // the name yielded last
  bool yielded_ = false;
  bool started_ = false;
  bool all_found_told_ = false;
  NameObserver* observer_ = nullptr;
  std::vector<UnreadableDirectory> unreadable_;
};

}  // namespace multisum::expand
