#include "run/workers.hpp"

#include <cstdlib>
#include <new>
#include <system_error>

#include "base/replace_calls.hpp"
#include "base/wait_word.hpp"

namespace multisum::run {
namespace {

// Address space that a worker's share of a run takes beyond its stack (its
// read buffer, its digests), many times over, so that a thread started
// under a limit never leaves the run short of what one job needs.
constexpr std::size_t kRoomPerThread = std::size_t{16} << 20;

// The limit on descriptors from which the workers take tables of their
// own: each copy holds the descriptors open as the workers start (the
// standard streams and the few of a walk, a list, a names file or an
// updated list's temporary) and the worker needs one more for the file it
// reads, so this leaves room many times over. Below it (a limit set low on
// purpose) the workers stay on the shared table, where a job short of a
// descriptor waits for another to close one (FileReads).
constexpr std::size_t kLimitForOwnTables = 256;

}  // namespace

// The threads and the word each kind of wait sleeps on. Invariants:
//  - run_ counts the runs begun; a thread serves run R once it has seen
//    run_ == R, and counts itself out of serving_ when its body returns.
//    The calling thread begins a run only once serving_ is 0, so no thread
//    is ever in two runs.
//  - stop_ is set only between a Stop and the end of Serve; every thread of
//    the crew, and the calling thread within Serve, heeds it, so that one
//    wake-up each breaks off what they wait for (see base/interruption.hpp).
class Workers::Crew {
 public:
  Crew(unsigned jobs, FileReads& reads) {
    threads_.reserve(jobs);
    // Under a limit on the address space, one pool of the allocator for
    // all threads: a pool of its own reserves 64 MiB of address space at a
    // thread's first allocation, which would take the room RoomForThread
    // found for the runs.
    os::ShareAllocatorUnderAddressLimit();
    // A signal sent to the process reaches the calling thread, never a
    // worker, so that one that comes while a list goes into place waits.
    const os::OutsideSignalsSpared spared;
    for (unsigned number = 0; number < jobs; ++number) {
      if (!os::RoomForThread(kRoomPerThread) || !StartThread(Worker(number, reads))) break;
    }
    // Every thread has set itself up (its table copied) before the first
    // run can open anything.
    for (std::uint32_t seen; (seen = ready_.load()) != threads_.size();) {
      os::AwaitChange(ready_, seen);
    }
    if (own_tables_.load() > 0) copied_ = os::WritableDescriptors();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;
  // A run without a body closes the crew.
  ~Crew() {
    body_ = nullptr;
    run_.fetch_add(1);
    os::WakeAll(run_);
    for (std::thread& thread : threads_) thread.join();
  }

  std::size_t size() const { return threads_.size(); }

  // Whether the threads' tables differ from the calling thread's in a
  // descriptor open for writing: one opened since they were copied (the
  // temporary of a state), or one closed or replaced. Only those count: a
  // step on a worker reads only the files it opens, and a list that Next
  // reads is not in its way, so the lists of one verification keep their
  // threads (1,000 lists of a line each took 2.1 s with the threads started
  // again for each, 0.27 s so).
  bool Stale() const {
    if (own_tables_.load() == 0) return false;
    return !copied_ || os::WritableDescriptors() != copied_;
  }

  void Serve(const std::function<void(Worker&)>& body, const std::function<void()>& take) {
    body_ = &body;
    serving_.store(static_cast<std::uint32_t>(threads_.size()));
    run_.fetch_add(1);
    os::WakeAll(run_);
    os::HeedStop(&stop_);
    take();
    os::HeedStop(nullptr);
    AwaitLeaving();
    stop_.store(false);
  }

  void Stop() {
    stop_.store(true);
    for (std::thread& thread : threads_) os::WakeUps::Wake(thread.native_handle());
    if (!pthread_equal(pthread_self(), caller_)) os::WakeUps::Wake(caller_);
  }

 private:
  bool StartThread(Worker worker) {
    try {
      threads_.emplace_back([this, worker]() mutable { ServeRuns(worker); });
      return true;
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
  }

  // A worker thread: set up, then each run's body as it begins.
  void ServeRuns(Worker& worker) {
    SetUpThread();
    ready_.fetch_add(1);
    os::WakeAll(ready_);
    // No run begins before every thread is ready (the constructor waits).
    for (std::uint32_t served = 0;;) {
      std::uint32_t now;
      while ((now = run_.load()) == served) os::AwaitChange(run_, served);
      served = now;
      if (body_ == nullptr) return;
      {
        // Its steps write; between runs it writes nothing, and a signal
        // sent to the process goes to the calling thread, which may hold
        // it while a list goes into place.
        const os::WriteSignalsLetIn writing;
        (*body_)(worker);
      }
      if (serving_.fetch_sub(1) == 1) os::WakeAll(serving_);
    }
  }

  // The switches a worker thread makes before any run, each for what it
  // was measured to buy on small files (the allocator's single pool under
  // an address limit, made before the threads start, is in the
  // constructor):
  //  - a descriptor table of its own, since threads that share one pass its
  //    lock and its entries between processors on every open and close:
  //    md5sum -jobs 8 over 100,000 files of 1 KiB, 8 processors of an AMD
  //    EPYC, medians of 9 in turns: 112 ms and 517 ms of processor time so,
  //    121 ms and 669 ms on the shared table; -jobs 2, 244 ms against 261.
  //    (Leaving out the C library's switch of the cancellation type around
  //    each blocking call, by marking the threads never cancelled, measured
  //    within 1% either way, and is not made.)
  //  - the stop its blocking calls heed, which keeps the wake-up signal
  //    out of them but their waits;
  //  - the allocator's share of the thread set up now, as it may open a
  //    file of the system (the count of processors): never while the jobs
  //    open files under a low limit, where FileReads counts the jobs' own
  //    files only (with 64 jobs and 6 descriptors, without this a run lost
  //    files to EMFILE in 4 of 16 tries).
  void SetUpThread() {
    if (os::TakeOwnDescriptorTable(kLimitForOwnTables)) own_tables_.fetch_add(1);
    os::HeedStop(&stop_);
    void* volatile first = std::malloc(1);
    std::free(first);
  }

  void AwaitLeaving() {
    for (std::uint32_t left; (left = serving_.load()) != 0;) os::AwaitChange(serving_, left);
  }

  os::WakeUps wake_ups_;  // while the threads run
  const pthread_t caller_ = pthread_self();
  std::vector<std::thread> threads_;
  // Of the run under way; written before run_ moves on.
  const std::function<void(Worker&)>* body_ = nullptr;
  alignas(64) std::atomic<std::uint32_t> run_{0};
  std::atomic<std::uint32_t> serving_{0};
  std::atomic<std::uint32_t> ready_{0};
  std::atomic<std::uint32_t> own_tables_{0};
  // Open for writing as the tables were copied.
  std::optional<std::vector<os::OpenDescriptor>> copied_;
  // Read before every blocking call of every thread: on a line that no
  // step writes.
  alignas(64) std::atomic<bool> stop_{false};
};

Workers::Workers(unsigned jobs, std::size_t read_size)
    : jobs_(jobs < 1 ? 1 : jobs), reads_(jobs_, read_size), caller_(0, reads_) {}

Workers::~Workers() = default;

std::size_t Workers::Start() {
  if (jobs_ <= 1) return 0;
  if (crew_ && crew_->Stale()) crew_.reset();
  if (!crew_) crew_ = std::make_unique<Crew>(jobs_, reads_);
  return crew_->size();
}

void Workers::Serve(const std::function<void(Worker&)>& body,
                    const std::function<void()>& take) {
  crew_->Serve(body, take);
}

void Workers::Stop() { crew_->Stop(); }

}  // namespace multisum::run
