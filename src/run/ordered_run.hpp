// Items taken in order, worked on by several threads at once, and handed
// back in the same order: output that is byte for byte the one-thread
// output, whatever order the work finishes in.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace multisum::run {

// The steps of an ordered run over ITEM. With one job every step runs on
// the thread that called RunInOrder. With more, the steps run on the
// workers: Next always on the same one, which shares the caller's
// descriptors; Deliver and Flush one call at a time and in order, but a
// Next possibly at the same time as a Deliver, so the two share no state;
// Work on any worker, at most once per item. Deliver and Flush may also
// run on the calling thread, for items that a worker held up in a later
// item leaves waiting. No two steps ever touch the same item at the same
// time. Work, Deliver and Flush may run on a worker with a descriptor table
// of its own, copied when the workers started (os::TakeOwnDescriptorTable):
// they may use the descriptors open then, the standard streams among them,
// and those they open themselves for the step under way, never one that
// the caller or Next opens later.
template <typename Item>
class OrderedSteps {
 public:
  virtual ~OrderedSteps() = default;
  // Fills ITEM with the next item in order; false once there is none.
  // ITEM may hold an item delivered before (the run's slots are used in
  // turn), so Next sets whatever Work and Deliver read.
  virtual bool Next(Item& item) = 0;
  // Does the work of ITEM (open a file, digest it) as worker WORKER, a
  // number below the jobs of the run that no other thread uses at the same
  // time, so that a buffer per worker can be kept by the caller.
  virtual void Work(Item& item, unsigned worker) = 0;
  // Hands over ITEM, done, after every item before it; false stops the run
  // (a write refused): no further Next, no further Work started, and a
  // Next or Work blocked in a read is broken off (the read fails with EINTR)
  // since nothing more it reads would be used.
  virtual bool Deliver(Item& item) = 0;
  // Called after the items that were ready together have been delivered,
  // so that their lines can go out in one write; false stops the run.
  virtual bool Flush() { return true; }
};

// The same steps over slots of a ring that RunInOrder owns; the engine
// behind RunInOrder.
class SlotSteps {
 public:
  virtual ~SlotSteps() = default;
  virtual bool Next(std::size_t slot) = 0;
  virtual void Work(std::size_t slot, unsigned worker) = 0;
  virtual bool Deliver(std::size_t slot) = 0;
  virtual bool Flush() = 0;
};

// How many items a run with JOBS workers holds at most: the oldest
// undelivered one and those taken after it.
std::size_t WindowOf(unsigned jobs);

// Worker threads that serve ordered runs one after another, such as the
// lists of one verification, so that a run does not start and join threads
// of its own. JOBS workers, fewer when a thread cannot be started; none with
// one job or when none starts, and then the runs go on the calling thread.
// Every thread is joined when it goes.
class Workers {
 public:
  explicit Workers(unsigned jobs);
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The jobs asked for, at least 1.
  unsigned jobs() const { return jobs_; }

  // Runs STEPS over the slots 0 .. WindowOf(jobs()) - 1 in turn on the
  // workers while the calling thread waits. One worker takes the next items
  // whenever fewer than half the window wait; each worker claims the
  // oldest, one or, while they take little time, a few in a row, works on
  // them and, when nobody else is delivering, delivers the done items from
  // the oldest on, so a line goes out once it and those before it are done
  // (at the latest with the rest of its worker's quick row, or after a
  // hundredth of a second if that worker is held up), and no third thread
  // has to be woken between two workers. Returns or throws
  // once every worker has left the run; a step still blocked in a read when
  // the run has come to its end is broken off first (see os::HeedStop). An
  // exception from a step passes through once the items before the one it
  // came with are delivered (for Deliver and Flush, at once), as with one
  // job; the earliest such item's wins. False when Deliver or Flush stopped
  // the run.
  bool Run(SlotSteps& steps);

 private:
  class Crew;
  unsigned jobs_;
  std::unique_ptr<Crew> crew_;  // none with one job
};

// Runs STEPS over every item on WORKERS. With one job, the plain loop on
// the calling thread (Next, Work, Deliver, Flush per item), no thread and
// no ring. False when Deliver or Flush stopped the run.
template <typename Item>
bool RunInOrder(OrderedSteps<Item>& steps, Workers& workers) {
  if (workers.jobs() <= 1) {
    Item item{};
    while (steps.Next(item)) {
      steps.Work(item, 0);
      if (!steps.Deliver(item) || !steps.Flush()) return false;
    }
    return true;
  }
  class OnRing final : public SlotSteps {
   public:
    OnRing(OrderedSteps<Item>& inner, std::size_t size) : inner_(inner), ring_(size) {}
    bool Next(std::size_t slot) override { return inner_.Next(ring_[slot]); }
    void Work(std::size_t slot, unsigned worker) override { inner_.Work(ring_[slot], worker); }
    bool Deliver(std::size_t slot) override { return inner_.Deliver(ring_[slot]); }
    bool Flush() override { return inner_.Flush(); }

   private:
    OrderedSteps<Item>& inner_;
    std::vector<Item> ring_;
  };
  OnRing on_ring(steps, WindowOf(workers.jobs()));
  return workers.Run(on_ring);
}

// Runs STEPS over every item with JOBS workers of its own, as above.
template <typename Item>
bool RunInOrder(OrderedSteps<Item>& steps, unsigned jobs) {
  Workers workers(jobs);
  return RunInOrder(steps, workers);
}

}  // namespace multisum::run
