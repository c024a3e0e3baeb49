// The state an ordered run shares between its threads: which items are
// taken, claimed, done and delivered, and how the run ended. Nothing of the
// items themselves (OrderedRun holds them) and no lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

namespace multisum::run {

// How many items a run with JOBS jobs holds at most: the oldest undelivered
// one and those taken after it.
std::size_t WindowOf(unsigned jobs);

// Item I of a run (counted from 0) lives in slot I % window().
//
// Invariants (the counters each have one writer; the rest is in the slots):
//  1. delivered_ <= claimed_ <= taken_ <= delivered_ + window(): the items
//     in [delivered_, taken_) are in the window, each in its own slot. Only
//     the calling thread writes taken_ (it alone calls Next), only the
//     thread holding the delivering turn writes delivered_ and end_;
//     claimed_ moves up by the workers' claims.
//  2. A slot's state is its item's index and phase: waiting (taken, not
//     begun), working, done, or ended (Next gave none there, or Work threw:
//     the exception is in the slot). A phase moves on only from waiting to
//     working (whoever wins that exchange works on the item: the worker that
//     claimed it, or an idle one that takes it over), then to done or ended,
//     set by the worker; the calling thread sets waiting, or ended where
//     Next gave none. An index beside the phase tells a slot's new item from
//     its old one.
//  3. One thread at a time holds the delivering turn (delivering_). It
//     delivers from delivered_ on while the items are done, and meets an
//     ended item, a refusal or a failure in slot order: the run then ends
//     there (end_), so the earliest end is the one a run with one job meets.
//  4. Every done item finds a deliverer without a wait on anything but its
//     predecessors: the thread that finishes the oldest item takes the turn,
//     and one that gives the turn up looks at the oldest again (the stores
//     and loads of the states, delivered_ and delivering_ are sequentially
//     consistent, so one of the two sees the other's store).
//  5. Once end_ is set nothing more starts: no Next, no Work (Begin looks at
//     end_), no Deliver; the threads leave as their steps return.
//  6. A thread that waits sleeps on a word another thread bumps: workers on
//     work_word_ (an item to claim, or the end), the calling thread on
//     owner_word_ (room for half the window, or room and an idle worker, or
//     the end). The waker bumps the word only when its reader says it
//     waits, after its own store; the reader says so before it looks.
class Schedule {
 public:
  enum class State { kNotYet, kDone, kEnded };

  // Consecutive items a worker claimed: FIRST and the COUNT - 1 after it.
  struct Claim {
    std::size_t first = 0;
    std::size_t count = 0;
  };

  // A run of WORKERS worker threads over WINDOW slots.
  Schedule(std::size_t window, std::size_t workers);

  std::size_t window() const { return window_; }

  // The calling thread's part: waits until the window has room for the
  // next item (after a full window, room for half of it, so that it is woken
  // once per half window); false once the run has ended.
  bool AwaitRoom();
  std::size_t NextToTake() const { return taken_.load(std::memory_order_relaxed); }
  // Whether the window holds as many items as it may, the run going on.
  bool Full() const { return !Over() && NextToTake() - delivered_.load() >= window_; }
  // Item INDEX is in its slot and may be claimed.
  void Taken(std::size_t index);
  // Returns once the run has ended.
  void AwaitEnd();

  // A worker's part: waits for items to claim and claims a share of those
  // waiting, at most kMostPerClaim, or one that another worker claimed and
  // has not begun; false once the run has ended.
  bool AwaitClaim(Claim& claim);
  // Whether this thread works on item INDEX: it is before the end and no
  // other thread has begun it.
  bool Begin(std::size_t index);
  void Finish(std::size_t index);
  // The run ends at item INDEX: Next gave none there (FAILURE is what it
  // threw, if anything), or its Work threw FAILURE.
  void Ended(std::size_t index, std::exception_ptr failure);

  // Delivery, from any thread: whether INDEX, just finished or ended, is
  // the oldest undelivered item; then TakeTurn, while it returns true,
  // delivers in the turn and gives it up.
  bool IsOldest(std::size_t index) const;
  bool TakeTurn();
  void GiveTurn();
  // In the turn: the oldest undelivered item, the state of item INDEX, and
  // the failure of an ended one.
  std::size_t Oldest() const { return delivered_.load(std::memory_order_relaxed); }
  State StateOf(std::size_t index) const;
  std::exception_ptr FailureOf(std::size_t index) const { return SlotOf(index).failure; }
  // In the turn: the items before INDEX are delivered.
  void Delivered(std::size_t index);
  // In the turn: the run ends before item INDEX, refused, with FAILURE (an
  // ended item's, or one that Deliver or Flush threw), or neither.
  void End(std::size_t index, std::exception_ptr failure, bool refused);

  // Once every thread has left: false after a refusal; the failure, if
  // any, passes through.
  bool Outcome() const;

 private:
  enum Phase : std::uint64_t { kWaiting = 0, kWorking = 1, kDone = 2, kEnded = 3 };
  static std::uint64_t Packed(std::size_t index, Phase phase) {
    return (static_cast<std::uint64_t>(index) << 2) | phase;
  }

  // A slot's outcome, on a line of the processor's cache of its own, so
  // that two workers finishing neighbours do not pass one line between
  // them.
  struct alignas(64) Slot {
    std::atomic<std::uint64_t> state{0};
    std::exception_ptr failure;  // for an ended item; written before state
  };

  Slot& SlotOf(std::size_t index) const { return slots_[index % window_]; }
  bool Over() const { return end_.load() != kNoEnd; }
  bool RoomWanted(std::size_t taken, std::size_t delivered) const;
  void WakeOwnerForRoom(std::size_t delivered);
  bool ClaimWaiting(Claim& claim);
  bool TakeOver(Claim& claim);
  void Bump(std::atomic<std::uint32_t>& word, bool all);

  static constexpr std::size_t kNoEnd = SIZE_MAX;
  // The most items a worker claims at once; measured below (schedule.cpp).
  static constexpr std::size_t kMostPerClaim = 8;

  const std::size_t window_;
  const std::size_t workers_;
  std::unique_ptr<Slot[]> slots_;
  // Each counter on a line of its own, as each has its own writer.
  alignas(64) std::atomic<std::size_t> taken_{0};
  alignas(64) std::atomic<std::size_t> claimed_{0};
  alignas(64) std::atomic<std::size_t> delivered_{0};
  std::atomic<std::size_t> end_{kNoEnd};
  alignas(64) std::atomic<bool> delivering_{false};
  // Only the thread that set end_ writes them, before it.
  bool refused_ = false;
  std::exception_ptr failure_;
  // The waits: who waits, and the words they sleep on.
  alignas(64) std::atomic<std::uint32_t> idle_workers_{0};
  std::atomic<std::uint32_t> work_word_{0};
  alignas(64) std::atomic<bool> owner_awaits_room_{false};
  std::atomic<std::uint32_t> owner_word_{0};
};

}  // namespace multisum::run
