// Items taken in order, worked on by several jobs at once, and handed back
// in the same order: output that is byte for byte the one-job output,
// whatever order the work finishes in.
#pragma once

#include <cstddef>
#include <exception>
#include <vector>

#include "run/schedule.hpp"
#include "run/workers.hpp"

namespace multisum::run {

// The steps of a run over ITEM, the one interface every mode implements.
// Next runs on the thread that called RunInOrder, always; Work on any job
// (with one job, on the calling thread too), at most once per item;
// Deliver and Flush one call at a time, in order, on whichever thread
// finished the item they follow. A Next may run at the same time as a
// Deliver, so the two share no state. No two steps touch one item at once.
template <typename Item>
class Steps {
 public:
  virtual ~Steps() = default;
  // Fills ITEM with the next item in order; false once there is none.
  // ITEM may hold an item delivered before (the run's slots are used in
  // turn), so Next sets whatever Work and Deliver read.
  virtual bool Next(Item& item) = 0;
  // Does the work of ITEM (open a file, digest it) as WORKER, whose read
  // buffer is its own.
  virtual void Work(Item& item, Worker& worker) = 0;
  // Hands over ITEM, done, after every item before it; false stops the run
  // (a write refused): no further Next or Work starts, and one blocked in a
  // read is broken off (the read fails with EINTR), since nothing more it
  // reads would be used.
  virtual bool Deliver(Item& item) = 0;
  // Called after the items that were ready together have been delivered,
  // so that their lines can go out in one write; false stops the run.
  virtual bool Flush() { return true; }
  // Work of the calling thread's that may go on while the window is full,
  // a piece per call (reading ahead what a Deliver will wait for): true
  // while some is left. On the calling thread, between two Next calls;
  // never with one job. An exception ends the run as one from Next does.
  virtual bool Ahead() { return false; }
};

// The plain loop of one job: each item taken, worked on and delivered
// before the next is taken.
template <typename Item>
bool RunInTurn(Steps<Item>& steps, Worker& worker) {
  Item item{};
  while (steps.Next(item)) {
    steps.Work(item, worker);
    if (!steps.Deliver(item) || !steps.Flush()) return false;
  }
  return true;
}

// A run over a ring of Schedule::window() items on the threads of WORKERS:
// the calling thread takes, each worker claims and works, and whoever
// finishes the oldest undelivered item delivers it and every done item
// behind it. See Schedule for the states and their invariants.
template <typename Item>
class OrderedRun {
 public:
  OrderedRun(Steps<Item>& steps, Workers& workers, std::size_t threads)
      : steps_(steps), workers_(workers), schedule_(WindowOf(workers.jobs()), threads),
        ring_(schedule_.window()) {}

  // False when a delivery stopped the run; the earliest failure, if any,
  // passes through.
  bool Run() {
    workers_.Serve([this](Worker& worker) { Work(worker); }, [this] { Take(); });
    return schedule_.Outcome();
  }

 private:
  // An item on lines of the processor's cache of its own, so that two
  // workers at neighbouring items do not pass a line between them.
  struct alignas(64) Held {
    Item item{};
  };

  Item& At(std::size_t index) { return ring_[index % ring_.size()].item; }

  // The calling thread: takes while the window has room and the run goes
  // on, works ahead while it is full, then waits for the run's end.
  void Take() {
    bool ahead = true;  // the steps may have work ahead
    for (;;) {
      const std::size_t index = schedule_.NextToTake();
      bool taken = false;
      std::exception_ptr failure;
      try {
        while (ahead && schedule_.Full()) ahead = steps_.Ahead();
        if (!schedule_.AwaitRoom()) break;
        taken = steps_.Next(At(index));
      } catch (...) {
        failure = std::current_exception();
      }
      if (taken) {
        schedule_.Taken(index);
        continue;
      }
      schedule_.Ended(index, std::move(failure));
      DeliverIfOldest(index);
      break;
    }
    schedule_.AwaitEnd();
  }

  // A worker: claims items until the run ends, delivering behind each one
  // it finishes when it was the oldest.
  void Work(Worker& worker) {
    Schedule::Claim claim;
    while (schedule_.AwaitClaim(claim)) {
      for (std::size_t index = claim.first; index < claim.first + claim.count; ++index) {
        if (!schedule_.Begin(index)) continue;
        try {
          steps_.Work(At(index), worker);
          schedule_.Finish(index);
        } catch (...) {
          schedule_.Ended(index, std::current_exception());
        }
        DeliverIfOldest(index);
      }
    }
  }

  // After item INDEX has its outcome: when it is the oldest undelivered
  // one, delivers the run of done items from it on, unless another thread
  // is delivering (which then looks at it before it gives up the turn).
  void DeliverIfOldest(std::size_t index) {
    if (!schedule_.IsOldest(index)) return;
    while (schedule_.TakeTurn()) {
      DeliverReady();
      schedule_.GiveTurn();
    }
  }

  // In the delivering turn: every done item from the oldest on, then one
  // Flush; an item that ends the run ends it here, in order and after the
  // items before it went out, so that the earliest end is the one met.
  void DeliverReady() {
    std::size_t index = schedule_.Oldest();
    const std::size_t first = index;
    Schedule::State state;
    try {
      // INDEX moves past each item as it is handed to Deliver.
      while ((state = schedule_.StateOf(index)) == Schedule::State::kDone) {
        if (!steps_.Deliver(At(index++))) return End(index, nullptr, true);
      }
      if (index > first && !steps_.Flush()) return End(index, nullptr, true);
    } catch (...) {
      return End(index, std::current_exception(), false);
    }
    if (state == Schedule::State::kEnded) return End(index, schedule_.FailureOf(index), false);
    schedule_.Delivered(index);
  }

  // In the turn: the run ends before item INDEX, refused, with FAILURE, or
  // at the end of the items (neither), where nothing is under way.
  void End(std::size_t index, std::exception_ptr failure, bool refused) {
    const bool early = refused || failure != nullptr;
    schedule_.End(index, std::move(failure), refused);
    if (early) workers_.Stop();
  }

  Steps<Item>& steps_;
  Workers& workers_;
  Schedule schedule_;
  std::vector<Held> ring_;
};

// Runs STEPS over every item with the jobs of WORKERS: with one job, or
// when no thread starts, the plain loop on the calling thread. False when
// Deliver or Flush stopped the run. An exception from a step passes through
// once the items before the one it came with are delivered (for Deliver and
// Flush, at once), as with one job: the earliest such item's wins.
template <typename Item>
bool RunInOrder(Steps<Item>& steps, Workers& workers) {
  const std::size_t threads = workers.Start();
  if (threads == 0) return RunInTurn(steps, workers.Caller());
  return OrderedRun<Item>(steps, workers, threads).Run();
}

}  // namespace multisum::run
