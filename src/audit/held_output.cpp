/*
 * Queues results and notices in one list until Release writes them out or Discard drops them; both
 * set released_ and wake the writers waiting in AwaitRoom, after which nothing is queued any more.
 * One mutex covers the queue, the flag and the failure, and stays locked during the writes, so
 * that no new line gets in between the held ones.
 */
#include "audit/held_output.hpp"

#include <cerrno>

namespace multisum::audit {

void HeldOutput::AwaitRoom(std::unique_lock<std::mutex>& lock, std::size_t bytes) {
  released_now_.wait(lock, [&] { return released_ || held_bytes_ + bytes <= kMostHeld; });
}

os::WriteOutcome HeldOutput::WriteResult(std::string_view lines) {
  std::unique_lock lock(mutex_);
  AwaitRoom(lock, lines.size());
  if (failure_.Failed()) return failure_;
  if (released_) return failure_ = output_.WriteResult(lines);
  // Success here means only that the lines are held; a later refusal shows in the next result or
  // in Failure.
  held_.push_back({true, std::string(lines)});
  held_bytes_ += lines.size();
  return {};
}

void HeldOutput::WriteNotice(std::string_view lines) {
  std::unique_lock lock(mutex_);
  AwaitRoom(lock, lines.size());
  if (released_) return output_.WriteNotice(lines);
  held_.push_back({false, std::string(lines)});
  held_bytes_ += lines.size();
}

void HeldOutput::Release(std::string_view first) {
  const std::lock_guard lock(mutex_);
  if (!first.empty()) output_.WriteNotice(first);
  // As the lines would have gone: none after a refused result.
  for (const Held& held : held_) {
    if (!held.result) {
      output_.WriteNotice(held.lines);
      continue;
    }
    failure_ = output_.WriteResult(held.lines);
    if (failure_.Failed()) break;
  }
  held_.clear();
  released_ = true;
  released_now_.notify_all();
}

void HeldOutput::Discard() {
  const std::lock_guard lock(mutex_);
  held_.clear();
  // Set before the waiters wake, so that a result blocked for room comes back as cancelled instead
  // of being written.
  failure_ = {ECANCELED};
  released_ = true;
  released_now_.notify_all();
}

os::WriteOutcome HeldOutput::Failure() {
  const std::lock_guard lock(mutex_);
  return failure_;
}

}  // namespace multisum::audit
