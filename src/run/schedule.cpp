#include "run/schedule.hpp"

#include <algorithm>
#include <utility>

#include "base/wait_word.hpp"

namespace multisum::run {
namespace {

// Items a run holds per job: how far the workers run ahead of one held up
// (a large file, a thread the system puts aside for another process), and
// how far the calling thread takes ahead, so that the workers have work
// while a Next takes long (a directory read under -recursive). A worker
// that the system puts aside in the middle of a file, for a process busy on
// its processor, holds the oldest item for a slice of that process's time,
// and the others must have as much work meanwhile: md5sum -jobs 4 over
// 100,000 files of 1 KiB on 4 processors of an AMD EPYC, another process
// busy on one of them, medians of 21 in turns: 231 ms with 16 items per job
// (and 1,024 at least), 230 ms with 512, 211 ms with 1,024; -c of the same
// files 191, 196 and 164 ms; with 8 jobs on 8 processors (medians of 11)
// 110 against 103 ms, -c 82 against 77; on 2 processors, and with none
// busy, within 3% either way.
constexpr std::size_t kItemsPerJob = 1024;

// The most items a run holds, whatever the jobs: an item is a name, a
// digest and a few words, half a KiB with the slot at most, so that the
// window of many jobs stays a few MiB. The calling thread sleeps once the
// window is full and is woken once half of it is free: once per thousand
// small files or more.
constexpr std::size_t kMostWindow = 8192;

}  // namespace

std::size_t WindowOf(unsigned jobs) {
  return std::min(kMostWindow, kItemsPerJob * static_cast<std::size_t>(jobs < 2 ? 2 : jobs));
}

Schedule::Schedule(std::size_t window, std::size_t workers)
    : window_(window), workers_(std::max<std::size_t>(1, workers)),
      slots_(std::make_unique<Slot[]>(window)) {}

bool Schedule::AwaitRoom() {
  for (;;) {
    if (Over()) return false;
    const std::size_t taken = taken_.load(std::memory_order_relaxed);
    if (taken - delivered_.load() < window_) return true;
    owner_awaits_room_.store(true);
    const std::uint32_t seen = owner_word_.load();
    if (!Over() && !RoomWanted(taken, delivered_.load())) os::AwaitChange(owner_word_, seen);
    owner_awaits_room_.store(false);
  }
}

// Wakes an idle worker only for an item that is the one to claim: while
// others wait, a worker is awake or woken, and each claim that leaves some
// wakes the next (ClaimWaiting), so that a burst of items costs one wake-up
// and not one per item.
void Schedule::Taken(std::size_t index) {
  SlotOf(index).state.store(Packed(index, kWaiting), std::memory_order_relaxed);
  taken_.store(index + 1);
  if (idle_workers_.load() > 0 && claimed_.load() >= index) Bump(work_word_, false);
}

void Schedule::AwaitEnd() {
  while (!Over()) {
    const std::uint32_t seen = owner_word_.load();
    if (!Over()) os::AwaitChange(owner_word_, seen);
  }
}

bool Schedule::AwaitClaim(Claim& claim) {
  for (;;) {
    if (Over()) return false;
    if (ClaimWaiting(claim) || TakeOver(claim)) return true;
    // Counted idle before looking again, so that whoever offers an item
    // after this look sees the count and wakes a worker (invariant 6).
    idle_workers_.fetch_add(1);
    const std::uint32_t seen = work_word_.load();
    WakeOwnerForRoom(delivered_.load());
    Claim unused;
    if (!Over() && claimed_.load() >= taken_.load() && !TakeOver(unused)) {
      os::AwaitChange(work_word_, seen);
    }
    idle_workers_.fetch_sub(1);
  }
}

// A share of the items taken and not claimed: one each for the workers at
// least, more while many wait, so that a worker touches the counters once
// for several small files but leaves no other worker without any.
bool Schedule::ClaimWaiting(Claim& claim) {
  std::size_t claimed = claimed_.load();
  for (;;) {
    const std::size_t taken = taken_.load();
    if (claimed >= taken) return false;
    const std::size_t count = std::clamp<std::size_t>((taken - claimed) / workers_, 1, kMostPerClaim);
    if (claimed_.compare_exchange_weak(claimed, claimed + count)) {
      claim = {claimed, count};
      // Items that an idle worker may take: wake it (invariant 6).
      if ((count > 1 || claimed + count < taken) && idle_workers_.load() > 0) {
        Bump(work_word_, false);
      }
      return true;
    }
  }
}

// The oldest item claimed by another worker and not begun: the rest of a
// claim whose first item holds its worker up.
bool Schedule::TakeOver(Claim& claim) {
  const std::size_t claimed = claimed_.load();
  for (std::size_t index = delivered_.load(); index < claimed; ++index) {
    if (SlotOf(index).state.load() == Packed(index, kWaiting)) {
      claim = {index, 1};
      return true;
    }
  }
  return false;
}

// Whether the calling thread, the window full at TAKEN with DELIVERED
// delivered, should take again: once half the window is free, so that it is
// woken once per half window while the work flows, or once a worker is
// idle and any slot is free, so that a worker held up never keeps the
// others from the rest of the window.
bool Schedule::RoomWanted(std::size_t taken, std::size_t delivered) const {
  const std::size_t held = taken - delivered;
  return held <= window_ / 2 || (held < window_ && idle_workers_.load() > 0);
}

// The first to see the calling thread waiting and room wanted wakes it;
// the rest make no system call.
void Schedule::WakeOwnerForRoom(std::size_t delivered) {
  if (owner_awaits_room_.load() && RoomWanted(taken_.load(), delivered) &&
      owner_awaits_room_.exchange(false)) {
    Bump(owner_word_, false);
  }
}

bool Schedule::Begin(std::size_t index) {
  if (index >= end_.load()) return false;
  std::uint64_t waiting = Packed(index, kWaiting);
  return SlotOf(index).state.compare_exchange_strong(waiting, Packed(index, kWorking));
}

void Schedule::Finish(std::size_t index) { SlotOf(index).state.store(Packed(index, kDone)); }

void Schedule::Ended(std::size_t index, std::exception_ptr failure) {
  Slot& slot = SlotOf(index);
  slot.failure = std::move(failure);
  slot.state.store(Packed(index, kEnded));
}

bool Schedule::IsOldest(std::size_t index) const { return delivered_.load() == index; }

bool Schedule::TakeTurn() {
  if (Over() || StateOf(delivered_.load()) == State::kNotYet) return false;
  return !delivering_.exchange(true);
}

void Schedule::GiveTurn() { delivering_.store(false); }

Schedule::State Schedule::StateOf(std::size_t index) const {
  const std::uint64_t state = SlotOf(index).state.load();
  if (state == Packed(index, kDone)) return State::kDone;
  if (state == Packed(index, kEnded)) return State::kEnded;
  return State::kNotYet;
}

void Schedule::Delivered(std::size_t index) {
  delivered_.store(index);
  WakeOwnerForRoom(index);
}

void Schedule::End(std::size_t index, std::exception_ptr failure, bool refused) {
  failure_ = std::move(failure);
  refused_ = refused;
  delivered_.store(index);
  end_.store(index);
  Bump(work_word_, true);
  Bump(owner_word_, true);
}

void Schedule::Bump(std::atomic<std::uint32_t>& word, bool all) {
  word.fetch_add(1);
  if (all) {
    os::WakeAll(word);
  } else {
    os::WakeOne(word);
  }
}

bool Schedule::Outcome() const {
  if (failure_) std::rethrow_exception(failure_);
  return !refused_;
}

}  // namespace multisum::run
