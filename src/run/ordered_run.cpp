#include "run/ordered_run.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "base/interruption.hpp"
#include "base/os.hpp"

namespace multisum::run {
namespace {

// The worker that makes every Next call of a run. It stays on the
// descriptor table that the owner uses too, so that a descriptor Next keeps
// from one call to the next (a directory of a walk, a list) is always within
// its reach, whoever opened it: the owner before or between runs, or Next
// itself. The others may take tables of their own (see Crew::Serve).
constexpr unsigned kTakingWorker = 0;

// The state the workers share, and the engine's only lock (the steps may
// take locks of their own, such as the read buffers').
//
// The owner begins runs one at a time. Item I of a run (counted from 0)
// lives in slot I % window. One worker, the taking one, takes the next
// items (Next) while the window has room, whenever fewer than half of it
// wait to be claimed; each worker claims a batch of the oldest items taken
// (one item, more while its items take little time: see BatchSize), works
// on them in turn, marking each done as it ends, and then, when nobody is
// delivering, delivers every done item from the oldest undelivered one on.
// The owner waits until the run is over and every worker has left it,
// delivering meanwhile what a worker held up in its batch leaves waiting.
//
// Invariants, each kept under mutex_ (the steps themselves run unlocked):
//  1. delivered_ <= end_, and delivered_ <= claimed_ <= taken_ <=
//     delivered_ + window: the items in [delivered_, taken_) are in the
//     window, each in its own slot, and no slot of an item below delivered_
//     is in use.
//  2. The items in [claimed_, taken_), and those in given_back_ (claimed
//     by a worker that left them), wait for a worker, the given back
//     first. Any other below claimed_ and not delivered is held by the
//     worker that claimed it until done_ is set for its slot; then it
//     belongs to the deliverer. A worker sets done_ without the lock (the
//     one field so written, with release order, read with acquire order),
//     as each item of its batch ends.
//  3. taking_: the taking worker is in Next, for item taken_; no other
//     worker ever calls Next. delivering_: one thread is in Deliver or
//     Flush; nobody else starts either.
//  4. Items at or above end_ are never delivered, and no Next or Work starts
//     for them: a worker reads end_ before each item of its batch (end_ is
//     written under the lock only). end_ only comes down: to the item Next
//     found missing or failed on, to the item whose Work failed, or to
//     delivered_ when a delivery is refused or fails. failure_ is the
//     exception of the step that set end_ last, if it threw; refused_ that
//     a delivery said no.
//  5. Every done item below end_ finds a deliverer: a worker back from its
//     batch delivers when nobody is delivering, and a deliverer looks again
//     before it gives up the turn; a done item that a worker still in its
//     batch leaves behind (held up opening a FIFO, say) waits for the next
//     worker back, or for the owner, who looks every kOwnerLooks.
//  6. The run is over once delivered_ == end_: then nothing more starts,
//     and each worker leaves once its step under way returns. A worker
//     leaves holding no item, so all having left implies the run is over.
//  7. serving_ counts the workers that have not left the run begun last
//     (runs_ counts the runs); the owner begins the next one only once it
//     is 0, so that no worker is ever in two runs.
//
// Every change that may let a waiting thread go notifies its variable:
// turn_ (workers: a run begun, the turn at Next, room in the window, the
// end, the close) and ended_ (the owner: the run over, every worker gone).
// Two, not one, so that a hand-over between workers never wakes the owner,
// who waits all along; a variable nobody waits on costs next to nothing to
// notify.
class Schedule {
 public:
  // Room for as many given back pieces as the window holds items, so
  // that giving back never allocates under the lock.
  explicit Schedule(std::size_t window)
      : window_(window), done_(std::make_unique<std::atomic<unsigned char>[]>(window)) {
    given_back_.reserve(window);
  }

  // The owner's part: begins a run of STEPS with WORKERS workers, once the
  // workers have left the run before.
  void Begin(SlotSteps& steps, std::size_t workers) {
    const std::lock_guard lock(mutex_);
    steps_ = &steps;
    taken_ = claimed_ = delivered_ = 0;
    SetEnd(kNoEnd);
    refused_ = false;
    failure_ = nullptr;
    for (std::size_t slot = 0; slot < window_; ++slot) {
      done_[slot].store(0, std::memory_order_relaxed);
    }
    serving_ = workers_ = workers;
    given_back_.clear();
    ++runs_;
    turn_.notify_all();
  }

  // A worker thread's first step, before any run: counts it as started.
  void Arrive() {
    const std::lock_guard lock(mutex_);
    ++arrived_;
    ended_.notify_all();
  }

  // The owner's part: waits until COUNT worker threads have arrived.
  void AwaitArrivals(std::size_t count) {
    std::unique_lock lock(mutex_);
    ended_.wait(lock, [&] { return arrived_ == count; });
  }

  // The owner's part: lets the workers go once no run is under way.
  void Close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    turn_.notify_all();
  }

  // A worker thread's loop: serves each run as it begins, until closed.
  void Serve(unsigned worker) {
    std::unique_lock lock(mutex_);
    for (std::size_t served = 0;;) {
      turn_.wait(lock, [&] { return closed_ || runs_ != served; });
      if (closed_) return;
      served = runs_;
      ServeRun(lock, worker);
      if (--serving_ == 0) ended_.notify_all();
    }
  }

  // The owner's part: returns once the run is over. Meanwhile delivers,
  // every kOwnerLooks, the done items that nobody delivers: those a
  // worker left behind before it was held up in a later item of its batch.
  void AwaitEnd() {
    std::unique_lock lock(mutex_);
    while (!ended_.wait_for(lock, kOwnerLooks, [&] { return delivered_ == End(); })) {
      if (!delivering_ && Ready(delivered_)) TakeDeliveringTurn(lock);
    }
  }

  // The owner's part: whether every worker has left the run within
  // INTERVAL.
  bool AwaitLeaving(std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    return ended_.wait_for(lock, interval, [&] { return serving_ == 0; });
  }

  // Once every worker has left the run: passes on how it ended.
  bool Outcome() {
    const std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
    return !refused_;
  }

 private:
  // Consecutive items: FIRST and the COUNT - 1 after it.
  struct Items {
    std::size_t first = 0;
    std::size_t count = 0;
  };

  // The items a worker has claimed, and the exception a step threw on the
  // first of them not worked on.
  struct Batch : Items {
    std::exception_ptr failure;
  };

  // How many items a worker claims at once: one to begin with, twice as
  // many after a batch that ended within kQuickBatch, up to kMostPerBatch,
  // and one again after a batch that took longer, which ends at the item
  // that made it so (the others are given back). Small files so go in
  // batches, and the lock, the done items and the write of their lines pass
  // between the processors once a batch; a large file still goes on its
  // own, and no worker keeps many while another has none.
  class BatchSize {
   public:
    std::size_t Items() const { return items_; }
    void Learn(bool quick) { items_ = quick ? std::min(items_ * 2, kMostPerBatch) : 1; }

   private:
    std::size_t items_ = 1;
  };

  // With LOCK held: claims a batch of items, works on them, delivers what
  // that made ready, until no item of the run is left for this worker.
  void ServeRun(std::unique_lock<std::mutex>& lock, unsigned worker) {
    BatchSize size;
    Batch batch;
    while (Claim(lock, batch, size.Items(), worker)) {
      lock.unlock();
      const std::size_t worked = WorkOn(batch, worker, size);
      lock.lock();
      if (batch.failure) {
        EndAt(batch.first + worked, std::move(batch.failure));
      } else if (worked < batch.count) {
        GiveBack({batch.first + worked, batch.count - worked});
      }
      if (!delivering_) TakeDeliveringTurn(lock);
    }
  }

  // Unlocked: works on the items of BATCH in turn as worker WORKER, each
  // marked done as it ends, until the batch or the run ends, a step throws
  // (the exception kept in the batch), or the batch has taken long enough
  // that the items left should go to whichever worker is free first. How
  // many were worked on without a throw; SIZE learns how long they took.
  std::size_t WorkOn(Batch& batch, unsigned worker, BatchSize& size) {
    const auto start = std::chrono::steady_clock::now();
    batch.failure = nullptr;
    std::size_t worked = 0;
    bool quick = true;
    try {
      while (quick && worked < batch.count && batch.first + worked < End()) {
        const std::size_t slot = (batch.first + worked) % window_;
        steps_->Work(slot, worker);
        done_[slot].store(1, std::memory_order_release);
        ++worked;
        quick = std::chrono::steady_clock::now() - start < kQuickBatch;
      }
    } catch (...) {
      batch.failure = std::current_exception();
    }
    size.Learn(quick);
    return worked;
  }

  // With LOCK held: claims into BATCH the oldest items taken and not
  // claimed, at most MOST and no more than a share of those waiting, so
  // that every worker finds some, as worker WORKER. The taking worker first
  // takes items when taking pays; any other waits while there is nothing
  // to claim, and so does the taking worker while the window is full. False
  // when no item of the run is left for this worker.
  bool Claim(std::unique_lock<std::mutex>& lock, Batch& batch, std::size_t most, unsigned worker) {
    for (int yields = 0;; ++yields) {
      if (ClaimGivenBack(batch, most)) return true;
      if (claimed_ >= End()) return false;
      if (worker == kTakingWorker && TakingPays()) {
        Take(lock);
        continue;
      }
      if (claimed_ < taken_) {
        const std::size_t share = (std::min(taken_, End()) - claimed_) / workers_;
        batch.first = claimed_;
        batch.count = std::clamp<std::size_t>(share, 1, most);
        claimed_ += batch.count;
        return true;
      }
      if (taking_ && yields < kYieldsWhileTaking) {
        lock.unlock();  // the taker offers an item in a moment
        std::this_thread::yield();
        lock.lock();
      } else {
        turn_.wait(lock);
      }
    }
  }

  // Under the mutex: ITEMS, claimed and not worked on, wait for a worker
  // again, ahead of those never claimed. Pieces given back are disjoint
  // and each holds an item of the window: never more than its size.
  void GiveBack(Items items) {
    given_back_.push_back(items);
    turn_.notify_all();
  }

  // Under the mutex: claims into BATCH the oldest items given back, at most
  // MOST, dropping those the end has passed. False when none is left.
  bool ClaimGivenBack(Batch& batch, std::size_t most) {
    while (!given_back_.empty()) {
      const auto oldest = std::min_element(given_back_.begin(), given_back_.end(),
                                           [](Items a, Items b) { return a.first < b.first; });
      if (oldest->first >= End()) {
        given_back_.erase(oldest);
        continue;
      }
      batch.first = oldest->first;
      batch.count = std::min({oldest->count, most, End() - oldest->first});
      oldest->first += batch.count;
      oldest->count -= batch.count;
      if (oldest->count == 0) given_back_.erase(oldest);
      return true;
    }
    return false;
  }

  // Under the mutex: whether the taking worker should take before it claims:
  // the window has room and fewer than half of it wait to be claimed, so
  // that it takes in bursts, seldom with another worker waiting for an item.
  bool TakingPays() const {
    return taken_ < End() && taken_ - delivered_ < window_ && taken_ - claimed_ < window_ / 2;
  }

  // With LOCK held, on the taking worker: takes items while the window has
  // room, each one offered to the other workers as soon as it is there, so
  // that they have work while a Next takes long (the read of a directory or
  // of a list).
  void Take(std::unique_lock<std::mutex>& lock) {
    taking_ = true;
    while (taken_ < End() && taken_ - delivered_ < window_) {
      const std::size_t index = taken_;
      lock.unlock();
      bool taken = false;
      std::exception_ptr failure;
      try {
        taken = steps_->Next(index % window_);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (taken) {
        ++taken_;
      } else {
        EndAt(index, std::move(failure));
      }
      turn_.notify_all();
    }
    taking_ = false;
    turn_.notify_all();
  }

  // With LOCK held and nobody delivering: takes the deliverer's turn and
  // delivers what is ready (invariant 5).
  void TakeDeliveringTurn(std::unique_lock<std::mutex>& lock) {
    delivering_ = true;
    DeliverReady(lock);
    delivering_ = false;
  }

  // Whether item INDEX is done and may be delivered.
  bool Ready(std::size_t index) const {
    return index < End() && index < taken_ &&
           done_[index % window_].load(std::memory_order_acquire) != 0;
  }

  // With LOCK held and the deliverer's turn: delivers the ready items from
  // delivered_ on, a batch at a time with a flush after each, until the
  // next is not ready; items that others finish meanwhile join the next
  // batch.
  void DeliverReady(std::unique_lock<std::mutex>& lock) {
    while (Ready(delivered_)) {
      const std::size_t first = delivered_;
      std::size_t ready = 1;
      while (Ready(first + ready)) ++ready;
      lock.unlock();
      std::size_t handed = 0;
      bool go_on = true;
      std::exception_ptr failure;
      try {
        while (go_on && handed < ready) go_on = steps_->Deliver((first + handed++) % window_);
        if (go_on) go_on = steps_->Flush();
      } catch (...) {
        failure = std::current_exception();
        go_on = false;
      }
      lock.lock();
      for (std::size_t i = 0; i < handed; ++i) {
        done_[(first + i) % window_].store(0, std::memory_order_relaxed);
      }
      delivered_ += handed;
      if (!go_on) {
        refused_ = !failure;
        failure_ = std::move(failure);
        SetEnd(delivered_);
      }
      turn_.notify_all();  // room in the window, or the end
      if (delivered_ == End()) ended_.notify_all();
    }
  }

  // Under the mutex: the run ends before item INDEX, with FAILURE (if any)
  // to pass on, unless it ends before that already: the earliest end is the
  // one a run with one job would have met.
  void EndAt(std::size_t index, std::exception_ptr failure) {
    if (index >= End()) return;
    SetEnd(index);
    failure_ = std::move(failure);
    turn_.notify_all();
    if (delivered_ == index) ended_.notify_all();
  }

  // The end of the run (invariant 4): read anywhere, written under the
  // mutex.
  std::size_t End() const { return end_.load(std::memory_order_relaxed); }
  void SetEnd(std::size_t end) { end_.store(end, std::memory_order_relaxed); }

  static constexpr std::size_t kNoEnd = SIZE_MAX;

  // See BatchSize. Measured with -jobs 2 on 100,000 files of 1 KiB, two
  // processors of an AMD EPYC on different chiplets: one item at a time
  // took 0.307 s, batches of up to 4 0.280 s, up to 8 0.275 s; one job
  // 0.480 s. A batch of 8 such files takes about 40 us.
  static constexpr std::size_t kMostPerBatch = 8;
  static constexpr std::chrono::microseconds kQuickBatch{200};

  // How often the owner looks for done items that nobody delivers (see
  // AwaitEnd): how long a line may wait behind a worker held up in its
  // batch.
  static constexpr std::chrono::milliseconds kOwnerLooks{10};

  // How often a worker with nothing to claim gives up the processor, while
  // another one takes, before it sleeps until woken. Measured with -jobs 2
  // on 100,000 files of 1 KiB, two cores of an AMD EPYC, the second core
  // kept busy by another process: sleeping at once took 0.83 s, 20 or 200
  // yields 0.53-0.59 s, as a taker put aside by the system then no longer
  // costs the other worker a sleep per item; with both cores free, or on
  // the 100,000 files in 1,000 directories under -recursive, the same.
  // Measured again as the benchmark's row with one processor kept busy
  // (bench/run.sh, jobs_busy): 0.53 s with the yields, 0.79 s without,
  // one job 0.50 s; and once the files went in batches, 0.66 s with them,
  // 1.03 s without, one job 0.70 s (a slower hour of the same machine).
  static constexpr int kYieldsWhileTaking = 20;

  // The lock and what nearly every lock region reads and writes fill two
  // lines of the processor's cache of their own, the lock first, so that a
  // region costs a worker few transfers of lines from the other core.
  // Measured with -jobs 2 on 100,000 files of 1 KiB, two cores of an AMD
  // EPYC, medians of 15 runs: 0.298 s of user time with the members in any
  // order, 0.278 s so; 0.391 s and 0.381 s of wall time.
  static constexpr std::size_t kCacheLine = 64;

  const std::size_t window_;
  alignas(kCacheLine) std::mutex mutex_;
  std::size_t taken_ = 0;
  std::size_t claimed_ = 0;
  std::size_t delivered_ = 0;
  std::atomic<std::size_t> end_{kNoEnd};
  bool taking_ = false;
  bool delivering_ = false;
  bool refused_ = false;
  std::size_t serving_ = 0;        // workers that have not left the run
  std::size_t workers_ = 1;        // that serve the run
  std::vector<Items> given_back_;  // claimed and left, waiting again
  SlotSteps* steps_ = nullptr;     // of the run
  // Per slot: worked on, not yet delivered.
  std::unique_ptr<std::atomic<unsigned char>[]> done_;
  std::condition_variable turn_;   // workers wait here
  std::condition_variable ended_;  // the owner waits here
  std::exception_ptr failure_;
  std::size_t arrived_ = 0;        // worker threads started
  std::size_t runs_ = 0;           // begun so far
  bool closed_ = false;            // no run comes any more
};

// The plain loop in slot 0, for when no worker could be started.
bool RunInTurn(SlotSteps& steps) {
  while (steps.Next(0)) {
    steps.Work(0, 0);
    if (!steps.Deliver(0) || !steps.Flush()) return false;
  }
  return true;
}

// Items a run holds per job: how far the workers run ahead of one held up
// (a large file, a thread the system puts aside for another process), and
// how far the taker reads ahead, so that the others have work while a Next
// takes long (a directory read under -recursive). Measured with -jobs 2,
// two cores of an AMD EPYC: -recursive over 100,000 files of 1 KiB in
// 1,000 directories took 0.368 s with 4 per job, 0.334 s with 16; the same
// files in one directory with the second core kept busy by another process,
// 0.593 s and 0.579 s; with both cores free, the same.
constexpr std::size_t kItemsPerJob = 16;

}  // namespace

std::size_t WindowOf(unsigned jobs) {
  return kItemsPerJob * static_cast<std::size_t>(jobs < 1 ? 1 : jobs);
}

// The threads of the workers and the schedule they serve. The destructor
// of Workers, the only way out, lets them go and joins them; each run
// returns only once every worker has left it.
class Workers::Crew {
 public:
  // Starts up to JOBS workers; a thread the system refuses, or one whose
  // stack would leave too little of a limited address space for the runs,
  // is done without.
  explicit Crew(unsigned jobs) : schedule_(WindowOf(jobs)) {
    threads_.reserve(jobs);
    os::ShareAllocatorUnderAddressLimit();
    for (unsigned worker = 0; worker < jobs; ++worker) {
      if (!os::RoomForThread(kRoomPerThread) || !Start(worker)) break;
    }
    schedule_.AwaitArrivals(threads_.size());
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  ~Crew() {
    schedule_.Close();
    for (std::thread& thread : threads_) thread.join();
  }

  // Runs STEPS on the workers, or on the calling thread when none started.
  bool Run(SlotSteps& steps) {
    if (threads_.empty()) return RunInTurn(steps);
    schedule_.Begin(steps, threads_.size());
    AwaitLeaving();
    return schedule_.Outcome();
  }

 private:
  // Address space that a worker's share of a run takes beyond its stack
  // (its read buffer, its digests), many times over, so that a thread
  // started under a limit never leaves the run short of what one job needs.
  static constexpr std::size_t kRoomPerThread = std::size_t{16} << 20;

  // The limit on descriptors from which the workers that never take have
  // tables of their own: each copy holds the descriptors open as the workers
  // start (the standard streams and the few of a walk, a list, a names file
  // or an updated list's temporary) and the worker needs one more for the
  // file it reads, so this leaves room many times over. Below it (a limit
  // set low on purpose) every worker stays on the shared table, where a job
  // short of a descriptor waits for another to close one (FileReads).
  static constexpr std::size_t kLimitForOwnTables = 256;

  // How long the owner waits for the workers to leave before it wakes those
  // still blocked, again: a bound on how late a stop takes effect, not a
  // figure of speed (a run that ends on its own has no thread to wake).
  static constexpr std::chrono::milliseconds kWakeInterval{10};

  // Starts worker WORKER; false when its thread cannot be started.
  bool Start(unsigned worker) {
    try {
      threads_.emplace_back([this, worker] { Serve(worker); });
      return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
  }

  // A worker thread: serves the schedule, its blocking calls heeding the
  // stop, on a descriptor table of its own unless it takes. The allocator
  // sets up its share for a thread at the thread's first allocation, and
  // may open a file of the system then (the count of processors): done
  // before any run, so that it never takes a descriptor under a low limit
  // while the jobs open files, where FileReads counts the jobs' own files
  // only. With 64 jobs and 6 descriptors, without this a run lost files to
  // EMFILE in 4 of 16 tries.
  void Serve(unsigned worker) {
    if (worker != kTakingWorker) os::TakeOwnDescriptorTable(kLimitForOwnTables);
    os::ForgoCancellation();
    os::WakeUps::Accept();
    os::HeedStop(&stop_);
    void* volatile first = std::malloc(1);
    std::free(first);
    schedule_.Arrive();
    schedule_.Serve(worker);
  }

  // Once the run is over, stops the steps still under way (a read of a
  // slow list or FIFO, whose data would go nowhere now): while a worker
  // has not left the run, breaks off its blocking call, again each
  // interval, since a wake-up that comes just before a thread enters a call
  // misses it. The stop is lifted once they have all left, for the next run.
  void AwaitLeaving() {
    schedule_.AwaitEnd();
    stop_.store(true, std::memory_order_relaxed);
    while (!schedule_.AwaitLeaving(kWakeInterval)) {
      for (std::thread& thread : threads_) os::WakeUps::Wake(thread.native_handle());
    }
    stop_.store(false, std::memory_order_relaxed);
  }

  Schedule schedule_;
  os::WakeUps wake_ups_;  // while the threads run
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

Workers::Workers(unsigned jobs)
    : jobs_(jobs < 1 ? 1 : jobs), crew_(jobs_ > 1 ? std::make_unique<Crew>(jobs_) : nullptr) {}

Workers::~Workers() = default;

bool Workers::Run(SlotSteps& steps) { return crew_ ? crew_->Run(steps) : RunInTurn(steps); }

}  // namespace multisum::run
