#include "run/ordered_run.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "base/interruption.hpp"
#include "base/os.hpp"

namespace multisum::run {
namespace {

constexpr std::size_t kNone = SIZE_MAX;

// How often a worker tries the lock before it sleeps on it. The others hold
// it for a few instructions at a time, so a short try nearly always wins,
// where sleeping would cost two switches of thread per item.
constexpr int kLockTries = 200;

// Takes LOCK back, trying a while before sleeping on it.
void Relock(std::unique_lock<std::mutex>& lock) {
  for (int i = 0; i < kLockTries; ++i) {
    if (lock.try_lock()) return;
  }
  lock.lock();
}

// Item I of the run (counted from 0) lives in slot I % window. Everything
// below the mutex is shared between the workers, which take the items,
// claim them in order, work on them and deliver them, and the calling
// thread, which waits for the end. A worker with nothing to claim takes the
// next item itself, one taker at a time; the one that finishes the oldest
// item delivers it and every done item after it, one deliverer at a time.
// No thread stands between the workers, so none has to be woken for the
// run to go on. The counts only grow:
// delivered <= claimed <= taken <= delivered + window.
class Schedule {
 public:
  Schedule(SlotSteps& steps, std::size_t window)
      : steps_(steps), window_(window), done_(window, 0) {}

  // A worker's loop: claims the oldest unclaimed item (taking items first
  // when there is none), works on it and delivers what it made ready, until
  // the items run out, the run stops or an item failed. The lock is held
  // but for the steps themselves, once from one item to the next.
  void Serve(unsigned worker) {
    std::unique_lock lock(mutex_);
    std::size_t index = 0;
    while (Claim(lock, index)) {
      lock.unlock();
      try {
        steps_.Work(index % window_, worker);
      } catch (...) {
        Relock(lock);
        Fail(index, std::current_exception());
        return;
      }
      Relock(lock);
      Finish(lock, index);
    }
  }

  // The calling thread's part: waits until the workers have delivered
  // everything, or the run stopped, or an item failed, and passes on how it
  // ended. False when a delivery stopped the run.
  bool Drive() {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [&] { return Settled(); });
    if (step_failure_) std::rethrow_exception(step_failure_);
    if (failed_at_ != kNone) std::rethrow_exception(failure_);
    return !stopped_;
  }

  // Lets every worker go once its current item is done; no item is taken,
  // claimed or delivered after it.
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    work_available_.notify_all();
  }

 private:
  // Whether workers should claim nothing more. Called under the mutex.
  bool Ending() const { return stopped_ || failed_at_ != kNone; }

  // Whether the run has come to its end: it stopped, or the items before a
  // failed one are delivered, or everything taken is delivered and there is
  // nothing more to take. Steps may still be under way then (a taker waiting
  // for a list that a slow writer feeds), which the owner breaks off when it
  // joins the workers. Called under the mutex.
  bool Settled() const {
    return stopped_ || failed_at_ == delivered_ || (input_ended_ && delivered_ == taken_);
  }

  // Under the mutex: wakes the calling thread once the run has come to its
  // end, and not before, so that it sleeps through the run.
  void NotifyIfSettled() {
    if (Settled()) settled_.notify_one();
  }

  // With LOCK held: claims the oldest unclaimed item into INDEX, taking
  // items first when there is none and the window has room; waits while
  // another worker takes or the window is full. False when the worker is
  // done.
  bool Claim(std::unique_lock<std::mutex>& lock, std::size_t& index) {
    for (int tries = 0;; ++tries) {
      if (Ending()) return false;
      if (claimed_ < taken_) {
        index = claimed_++;
        return true;
      }
      if (input_ended_) return false;
      if (!taking_ && taken_ - delivered_ < window_) {
        Take(lock);
        continue;
      }
      if (taking_ && tries < kLockTries) {
        // The taker offers its next item in a moment: sleeping until then
        // would cost two switches of thread for one item.
        lock.unlock();
        std::this_thread::yield();
        Relock(lock);
        continue;
      }
      work_available_.wait(lock);
    }
  }

  // With LOCK held: takes items while the window has room, with the
  // taker's turn, each offered to the other workers as soon as it is there;
  // the lock is let go during each Next so that they claim and deliver
  // meanwhile.
  void Take(std::unique_lock<std::mutex>& lock) {
    taking_ = true;
    while (!Ending() && !input_ended_ && taken_ - delivered_ < window_) {
      const std::size_t slot = taken_ % window_;
      lock.unlock();
      bool taken = false;
      std::exception_ptr failure;
      try {
        taken = steps_.Next(slot);
      } catch (...) {
        failure = std::current_exception();
      }
      Relock(lock);
      if (failure) {
        StopWith(failure);
      } else if (taken) {
        ++taken_;
        work_available_.notify_one();
      } else {
        input_ended_ = true;
        work_available_.notify_all();  // nothing more comes
      }
    }
    taking_ = false;
    NotifyIfSettled();
  }

  // With LOCK held: marks item INDEX done and, when it is the oldest and
  // nobody delivers yet, delivers it and the done items after it.
  void Finish(std::unique_lock<std::mutex>& lock, std::size_t index) {
    done_[index % window_] = 1;
    if (delivering_ || index != delivered_) return;
    delivering_ = true;
    DeliverReady(lock);
  }

  // Under the mutex: records the failure of item INDEX. The earliest
  // failure is the one the run ends with, as it would end with one job.
  void Fail(std::size_t index, std::exception_ptr failure) {
    if (index < failed_at_) {
      failed_at_ = index;
      failure_ = std::move(failure);
    }
    work_available_.notify_all();
    NotifyIfSettled();
  }

  // With LOCK held and the deliverer's turn taken: delivers the done items
  // that follow the delivered ones, a batch at a time with a flush after
  // each, until none is ready; items that others finish meanwhile are seen
  // on the next round. Gives the turn back.
  void DeliverReady(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      std::size_t ready = 0;
      while (delivered_ + ready < taken_ && done_[(delivered_ + ready) % window_]) ++ready;
      if (ready == 0 || stopped_) break;
      const std::size_t first = delivered_;
      lock.unlock();
      std::size_t handed = 0;
      bool go_on = true;
      std::exception_ptr failure;
      try {
        while (go_on && handed < ready) go_on = steps_.Deliver((first + handed++) % window_);
        if (go_on) go_on = steps_.Flush();
      } catch (...) {
        failure = std::current_exception();
        go_on = false;
      }
      Relock(lock);
      for (std::size_t i = 0; i < handed; ++i) done_[(first + i) % window_] = 0;
      delivered_ += handed;
      if (!go_on) {
        StopWith(failure);
        break;
      }
      work_available_.notify_one();  // room in the window
    }
    delivering_ = false;
    NotifyIfSettled();
  }

  // Under the mutex: ends the run at once, so that no worker opens a further
  // file, with FAILURE (if any) to pass on.
  void StopWith(std::exception_ptr failure) {
    stopped_ = true;
    if (!step_failure_) step_failure_ = std::move(failure);
    work_available_.notify_all();
  }

  SlotSteps& steps_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable work_available_;  // workers wait here
  std::condition_variable settled_;         // the calling thread waits here
  std::vector<char> done_;                  // per slot: worked on, not yet delivered
  std::size_t taken_ = 0;
  std::size_t claimed_ = 0;
  std::size_t delivered_ = 0;
  std::size_t failed_at_ = kNone;
  std::exception_ptr failure_;              // of the item failed_at_
  std::exception_ptr step_failure_;         // thrown by Next, Deliver or Flush
  bool taking_ = false;                     // a worker has the taker's turn
  bool delivering_ = false;                 // a worker has the deliverer's turn
  bool input_ended_ = false;                // Next has given its last item
  bool stopped_ = false;
};

// The worker threads of a run; stops and joins them all on every way out.
class Workers {
 public:
  // Starts up to JOBS workers; a thread the system refuses, or one whose
  // stack would leave too little of a limited address space for the run,
  // is done without. Any other failure (no memory) joins those started and
  // passes through.
  Workers(Schedule& schedule, unsigned jobs) : schedule_(schedule) {
    threads_.reserve(jobs);
    for (unsigned worker = 0; worker < jobs; ++worker) {
      if (!os::RoomForThread(kRoomPerThread)) break;
      try {
        threads_.emplace_back([this, worker] { Serve(worker); });
      } catch (const std::system_error&) {
        break;
      } catch (...) {
        StopAndJoin();
        throw;
      }
    }
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() { StopAndJoin(); }

  bool None() const { return threads_.empty(); }

 private:
  // Address space that a worker's share of the run takes beyond its stack
  // (its read buffer, its digests), many times over, so that a thread
  // started under a limit never leaves the run short of what one job needs.
  static constexpr std::size_t kRoomPerThread = std::size_t{16} << 20;

  // How long the owner waits for the workers to end before it wakes those
  // still blocked, again.
  static constexpr std::chrono::milliseconds kWakeInterval{10};

  // A worker thread: serves the schedule, its blocking calls heeding the
  // stop, then counts itself ended.
  void Serve(unsigned worker) {
    os::WakeUps::Accept();
    os::HeedStop(&stop_);
    schedule_.Serve(worker);
    const std::lock_guard lock(mutex_);
    ++ended_;
    all_ended_.notify_one();
  }

  // Stops the schedule; then, while a worker has not ended, breaks off its
  // blocking call (a read of a slow list or FIFO, whose data would go
  // nowhere now), again each interval, since a wake-up that comes just
  // before a thread enters a call misses it. A run that ended on its own
  // has no thread to wake. Joins them all.
  void StopAndJoin() {
    schedule_.Stop();
    stop_.store(true, std::memory_order_relaxed);
    {
      std::unique_lock lock(mutex_);
      while (!all_ended_.wait_for(lock, kWakeInterval, [&] { return ended_ == threads_.size(); })) {
        for (std::thread& thread : threads_) os::WakeUps::Wake(thread.native_handle());
      }
    }
    for (std::thread& thread : threads_) thread.join();
  }

  Schedule& schedule_;
  os::WakeUps wake_ups_;       // while the threads run
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable all_ended_;
  std::size_t ended_ = 0;      // workers whose Serve has returned
  std::vector<std::thread> threads_;
};

// The plain loop in slot 0, for when no worker could be started.
bool RunInTurn(SlotSteps& steps) {
  while (steps.Next(0)) {
    steps.Work(0, 0);
    if (!steps.Deliver(0) || !steps.Flush()) return false;
  }
  return true;
}

}  // namespace

std::size_t WindowOf(unsigned jobs) { return 4 * static_cast<std::size_t>(jobs < 1 ? 1 : jobs); }

bool RunSlots(SlotSteps& steps, unsigned jobs) {
  Schedule schedule(steps, WindowOf(jobs));
  Workers workers(schedule, jobs);
  if (workers.None()) return RunInTurn(steps);
  return schedule.Drive();
}

}  // namespace multisum::run
