#include "run/ordered_run.hpp"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace multisum::run {
namespace {

constexpr std::size_t kNone = SIZE_MAX;

// Item I of the run (counted from 0) lives in slot I % window. Everything
// below the mutex is shared between the calling thread, which takes and
// delivers items, and the workers, which claim them in order. The counts
// only grow: delivered <= claimed <= taken <= delivered + window.
class Schedule {
 public:
  Schedule(SlotSteps& steps, std::size_t window)
      : steps_(steps), window_(window), done_(window, 0) {}

  // A worker's loop: claims the oldest unclaimed item and works on it,
  // until the run stops or an item failed.
  void Serve(unsigned worker) {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        work_available_.wait(lock, [&] { return Ending() || claimed_ < taken_; });
        if (Ending()) return;
        index = claimed_++;
      }
      try {
        steps_.Work(index % window_, worker);
      } catch (...) {
        Fail(index, std::current_exception());
        return;
      }
      Finish(index);
    }
  }

  // The calling thread's loop: delivers what is ready, takes new items
  // while the window has room, and otherwise waits for the oldest item.
  // False when a delivery stopped the run.
  bool Drive() {
    bool ended = false;
    for (;;) {
      if (!DeliverReady()) {
        // At once, so that no worker opens a further file while the
        // threads are being joined.
        Stop();
        return false;
      }
      if (!ended && taken_ - delivered_ < window_ && !Failed()) {
        ended = !Take();
      } else if (taken_ == delivered_) {
        return true;
      } else {
        WaitForOldest();
      }
    }
  }

  // Lets every worker go once its current item is done; no item is claimed
  // after it.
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

  bool Failed() {
    const std::lock_guard lock(mutex_);
    return failed_at_ != kNone;
  }

  // Fills the next slot and offers it to the workers; false at the end.
  bool Take() {
    if (!steps_.Next(taken_ % window_)) return false;
    {
      const std::lock_guard lock(mutex_);
      ++taken_;
    }
    work_available_.notify_one();
    return true;
  }

  // Marks item INDEX done and wakes the calling thread when it was the one
  // waited for.
  void Finish(std::size_t index) {
    bool oldest = false;
    {
      const std::lock_guard lock(mutex_);
      done_[index % window_] = 1;
      oldest = index == delivered_;
    }
    if (oldest) oldest_finished_.notify_one();
  }

  // Records the failure of item INDEX: the earliest failure is the one the
  // run ends with, as it would end with one job.
  void Fail(std::size_t index, std::exception_ptr failure) {
    {
      const std::lock_guard lock(mutex_);
      if (index < failed_at_) {
        failed_at_ = index;
        failure_ = std::move(failure);
      }
    }
    work_available_.notify_all();
    oldest_finished_.notify_one();
  }

  // Delivers the done items that follow the delivered ones, then flushes
  // them as one batch. False when the steps stop the run.
  bool DeliverReady() {
    std::size_t ready = 0;
    {
      const std::lock_guard lock(mutex_);
      while (delivered_ + ready < taken_ && done_[(delivered_ + ready) % window_]) ++ready;
    }
    if (ready == 0) return true;
    for (std::size_t i = 0; i < ready; ++i) {
      if (!steps_.Deliver((delivered_ + i) % window_)) return false;
    }
    {
      const std::lock_guard lock(mutex_);
      for (std::size_t i = 0; i < ready; ++i) done_[(delivered_ + i) % window_] = 0;
      delivered_ += ready;
    }
    return steps_.Flush();
  }

  // Waits until the oldest undelivered item is done; rethrows the failure
  // of a worker once every item before the failed one is delivered.
  void WaitForOldest() {
    std::unique_lock lock(mutex_);
    oldest_finished_.wait(
        lock, [&] { return done_[delivered_ % window_] != 0 || failed_at_ == delivered_; });
    if (failed_at_ == delivered_) std::rethrow_exception(failure_);
  }

  SlotSteps& steps_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable work_available_;  // workers wait here
  std::condition_variable oldest_finished_;  // the calling thread waits here
  std::vector<char> done_;                   // per slot: worked on, not yet delivered
  std::size_t taken_ = 0;                    // written by the calling thread only
  std::size_t claimed_ = 0;
  std::size_t delivered_ = 0;                // written by the calling thread only
  std::size_t failed_at_ = kNone;
  std::exception_ptr failure_;
  bool stopped_ = false;
};

// The worker threads of a run; stops and joins them all on every way out.
class Workers {
 public:
  // Starts up to JOBS workers; a thread the system refuses is done without.
  // Any other failure (no memory) joins those started and passes through.
  Workers(Schedule& schedule, unsigned jobs) : schedule_(schedule) {
    threads_.reserve(jobs);
    for (unsigned worker = 0; worker < jobs; ++worker) {
      try {
        threads_.emplace_back([&schedule, worker] { schedule.Serve(worker); });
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
  void StopAndJoin() {
    schedule_.Stop();
    for (std::thread& thread : threads_) thread.join();
  }

  Schedule& schedule_;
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
