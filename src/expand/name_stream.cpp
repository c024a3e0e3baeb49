#include "expand/name_stream.hpp"

#include <algorithm>
#include <utility>

namespace multisum::expand {

NameStream::NameStream(NameList held, const std::vector<std::string>& roots,
                       ExcludeRules* excludes, NameObserver* observer)
    : held_(std::move(held)), observer_(observer) {
  for (const std::string& root : roots) roots_.emplace_back(root, excludes, observer);
  const auto by_prefix = [](const TreeWalk& a, const TreeWalk& b) {
    return a.Prefix() < b.Prefix();
  };
  std::stable_sort(roots_.begin(), roots_.end(), by_prefix);
  const auto same_prefix = [](const TreeWalk& a, const TreeWalk& b) {
    return a.Prefix() == b.Prefix();
  };
  roots_.erase(std::unique(roots_.begin(), roots_.end(), same_prefix), roots_.end());
}

void NameStream::Add(std::string_view name) {
  held_.Add(name);
  held_sorted_ = false;
}

bool NameStream::Next(std::string& name) {
  if (!started_) Start();
  if (roots_.empty()) {
    // The held names alone: sorted and without repeats already.
    if (next_held_ == held_.size()) return false;
    name.assign(held_.begin()[static_cast<std::ptrdiff_t>(next_held_++)]);
    return true;
  }
  for (;;) {
    std::string_view least;
    std::size_t source = kHeld;
    const bool waiting = LeastWaiting(least, source);
    // A walk whose prefix is not above the least name waiting may yield a
    // name below it: it is begun first.
    if (next_root_ < roots_.size() && (!waiting || roots_[next_root_].Prefix() <= least)) {
      BeginWalk();
      continue;
    }
    if (!waiting) {
      TellAllFound();
      return false;
    }
    const bool repeat = yielded_ && least == last_;
    if (repeat) {
      if (observer_ != nullptr) observer_->RepeatDropped(least);
    } else {
      name.assign(least);
      last_.assign(least);
      yielded_ = true;
    }
    Advance(source);
    if (!repeat) return true;
  }
}

NameList NameStream::TakeAll() {
  if (!started_) Start();
  if (roots_.empty() && next_held_ == 0) {
    next_held_ = held_.size();
    return std::move(held_);
  }
  NameList names;
  std::string name;
  while (Next(name)) names.Add(name);
  return names;
}

void NameStream::Start() {
  started_ = true;
  if (!held_sorted_) held_.SortAndDropRepeats();
  held_sorted_ = true;
  if (observer_ == nullptr) return;
  for (const char* name : held_) observer_->NameFound(name);
  TellIfAllFound();
}

// The least of the names that the held names and the walks under way offer
// next, and where it comes from; false when none offers one.
bool NameStream::LeastWaiting(std::string_view& least, std::size_t& source) const {
  bool found = false;
  if (next_held_ < held_.size()) {
    least = held_.begin()[static_cast<std::ptrdiff_t>(next_held_)];
    source = kHeld;
    found = true;
  }
  for (std::size_t i = 0; i < walking_.size(); ++i) {
    if (!found || std::string_view(walking_[i].name) < least) {
      least = walking_[i].name;
      source = i;
      found = true;
    }
  }
  return found;
}

void NameStream::BeginWalk() {
  Walking walking{std::move(roots_[next_root_++]), {}};
  if (walking.walk.Next(walking.name)) {
    walking_.push_back(std::move(walking));
  } else {
    EndWalk(walking.walk);
    TellIfAllFound();
  }
}

// Moves SOURCE on past the name it offered; a walk that has no more ends.
void NameStream::Advance(std::size_t source) {
  if (source == kHeld) {
    ++next_held_;
    return;
  }
  Walking& walking = walking_[source];
  if (!walking.walk.Next(walking.name)) {
    EndWalk(walking.walk);
    walking_.erase(walking_.begin() + static_cast<std::ptrdiff_t>(source));
    TellIfAllFound();
  }
}

void NameStream::EndWalk(const TreeWalk& walk) {
  const std::vector<UnreadableDirectory>& unreadable = walk.Unreadable();
  unreadable_.insert(unreadable_.end(), unreadable.begin(), unreadable.end());
}

// Once every walk has begun and ended, no name is found any more.
void NameStream::TellIfAllFound() {
  if (walking_.empty() && next_root_ == roots_.size()) TellAllFound();
}

void NameStream::TellAllFound() {
  if (all_found_told_ || observer_ == nullptr) return;
  all_found_told_ = true;
  observer_->AllFound();
}

}  // namespace multisum::expand
