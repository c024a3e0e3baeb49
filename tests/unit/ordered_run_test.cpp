// The ordered run: items handed back in the order they were taken whatever
// order the work finishes in, a bounded window, a stop that takes nothing
// further, failures that pass through with every thread joined.
#include "run/ordered_run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/os.hpp"

namespace multisum::run {
namespace {

struct Item {
  std::size_t index = 0;
  std::size_t result = 0;
};

// Steps that count what happens to items 0 .. LIMIT - 1 and let each test
// choose a delay, a failure or a refusal per item.
class CountingSteps : public Steps<Item> {
 public:
  explicit CountingSteps(std::size_t limit) : limit_(limit) {}

  std::optional<std::size_t> refuse_at;        // Deliver returns false here
  std::optional<std::size_t> refuse_flush_at;  // the Flush after delivering this one returns false
  std::optional<std::size_t> throw_in_work_at;
  std::optional<std::size_t> throw_in_next_at;
  unsigned max_delay_us = 0;
  std::size_t slow_index = SIZE_MAX;  // this item waits until told to go
  std::size_t slow_every = 0;         // every such item takes a millisecond
  // Each item from this one on waits until every item before this one is
  // delivered, for a second at most (then waited_out).
  std::optional<std::size_t> await_delivery_from;

  bool Next(Item& item) override {
    if (throw_in_next_at && *throw_in_next_at == taken) throw std::runtime_error("next");
    if (taken == limit_) return false;
    item.index = taken++;
    item.result = 0;
    max_alive = std::max(max_alive, taken - delivered_count.load());
    return true;
  }

  void Work(Item& item, Worker& job) override {
    const unsigned worker = job.number();
    worked.fetch_add(1);
    std::size_t seen = highest_worked.load();
    while (item.index > seen && !highest_worked.compare_exchange_weak(seen, item.index)) {
    }
    if (worker >= kMaxWorkers || busy[worker].exchange(true)) worker_clash = true;
    if (std::this_thread::get_id() == caller) on_caller = true;
    if (item.index == slow_index) {
      while (!release_slow.load()) std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (slow_every != 0 && item.index % slow_every == slow_every - 1) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (await_delivery_from && item.index >= *await_delivery_from) {
      AwaitDeliveryBefore(*await_delivery_from);
    }
    if (max_delay_us > 0) {
      std::minstd_rand random(static_cast<unsigned>(item.index) + 1);
      std::this_thread::sleep_for(std::chrono::microseconds(random() % max_delay_us));
    }
    busy[worker].store(false);
    if (throw_in_work_at && *throw_in_work_at == item.index) throw std::bad_alloc();
    item.result = item.index * 7 + 1;
    finished.fetch_add(1);
  }

  bool Deliver(Item& item) override {
    EXPECT_EQ(item.result, item.index * 7 + 1) << "delivered before its work was done";
    EXPECT_FALSE(refused) << "delivered after a refusal";
    delivered.push_back(item.index);
    delivered_count.fetch_add(1);
    refused = refuse_at && *refuse_at == item.index;
    return !refused;
  }

  bool Flush() override {
    EXPECT_FALSE(refused) << "flushed after a refusal";
    ++flushes;
    refused = refuse_flush_at && delivered.size() > *refuse_flush_at;
    return !refused;
  }

  void AwaitDeliveryBefore(std::size_t index) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (delivered_count.load() < index) {
      if (std::chrono::steady_clock::now() > deadline) {
        waited_out = true;
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

  static constexpr unsigned kMaxWorkers = 16;

  std::thread::id caller = std::this_thread::get_id();
  std::size_t taken = 0;
  std::size_t max_alive = 0;
  // Delivery may run while Next takes another item: Next sees the count.
  std::vector<std::size_t> delivered;
  std::atomic<std::size_t> delivered_count{0};
  std::size_t flushes = 0;
  bool refused = false;
  std::atomic<std::size_t> worked{0};
  std::atomic<std::size_t> finished{0};  // Work calls returned
  std::atomic<std::size_t> highest_worked{0};
  std::atomic<bool> busy[kMaxWorkers] = {};
  std::atomic<bool> worker_clash{false};
  std::atomic<bool> on_caller{false};
  std::atomic<bool> release_slow{false};
  std::atomic<bool> waited_out{false};

 private:
  std::size_t limit_;
};

// A run with JOBS workers of its own.
template <typename Item>
bool RunInOrder(Steps<Item>& steps, unsigned jobs) {
  Workers workers(jobs);
  return RunInOrder(steps, workers);
}

std::vector<std::size_t> Sequence(std::size_t count) {
  std::vector<std::size_t> sequence(count);
  for (std::size_t i = 0; i < count; ++i) sequence[i] = i;
  return sequence;
}

class OrderedRunTest : public ::testing::TestWithParam<unsigned> {};

INSTANTIATE_TEST_SUITE_P(Jobs, OrderedRunTest, ::testing::Values(1u, 2u, 3u, 8u),
                         [](const ::testing::TestParamInfo<unsigned>& jobs) {
                           return std::to_string(jobs.param);
                         });

// Items that take a random time, and quick items that go to the workers in
// batches, where a slow one now and then cuts a batch short and the rest
// is given back: each item is worked on once and delivered in order.
TEST_P(OrderedRunTest, DeliversInOrderWhateverOrderTheWorkFinishes) {
  struct Case {
    const char* what;
    std::size_t count;
    unsigned max_delay_us;
    std::size_t slow_every;
  };
  const Case cases[] = {{"random delays", 300, 400, 0}, {"batches cut short", 3000, 0, 97}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingSteps steps(c.count);
    steps.max_delay_us = c.max_delay_us;
    steps.slow_every = c.slow_every;
    EXPECT_TRUE(RunInOrder(steps, GetParam()));
    EXPECT_EQ(steps.delivered, Sequence(c.count));
    EXPECT_EQ(steps.worked.load(), c.count);
    EXPECT_FALSE(steps.worker_clash.load()) << "a worker number used by two threads at once";
    EXPECT_GE(steps.flushes, 1u);
    // One job is the plain loop on the calling thread; more put the work on
    // threads of their own.
    EXPECT_EQ(steps.on_caller.load(), GetParam() == 1);
  }
}

// A worker held up in an item of its batch (opening a FIFO whose writer
// waits for the lines before it) holds back none of the items it has done
// before: they are delivered while it waits, by the owner when every
// worker is held up so. Every item from FROM on waits for the delivery of
// all before FROM; those before it take no time, so that they go in
// batches, most of which run on past FROM.
TEST_P(OrderedRunTest, AWorkerHeldUpInItsBatchHoldsNoDoneItemBack) {
  std::size_t held_back = 0;
  for (std::size_t from = 200; from < 216; ++from) {
    CountingSteps steps(400);
    steps.await_delivery_from = from;
    EXPECT_TRUE(RunInOrder(steps, GetParam()));
    held_back += steps.waited_out.load() ? 1 : 0;
    EXPECT_EQ(steps.delivered, Sequence(400));
  }
  EXPECT_EQ(held_back, 0u) << "runs where the items waited in vain";
}

TEST_P(OrderedRunTest, AnEmptyRunDeliversNothing) {
  CountingSteps steps(0);
  EXPECT_TRUE(RunInOrder(steps, GetParam()));
  EXPECT_TRUE(steps.delivered.empty());
  EXPECT_EQ(steps.flushes, 0u);
}

// A refused delivery takes no further item and starts no work beyond the
// items already in the window; the threads are joined when the run returns.
TEST_P(OrderedRunTest, ARefusedDeliveryStopsTheRun) {
  for (bool in_flush : {false, true}) {
    CountingSteps steps(100000);
    steps.max_delay_us = 50;
    (in_flush ? steps.refuse_flush_at : steps.refuse_at) = 20;
    EXPECT_FALSE(RunInOrder(steps, GetParam()));
    EXPECT_TRUE(steps.refused);
    // A refused flush comes after the batch that held item 20.
    const std::size_t window = GetParam() == 1 ? 1 : WindowOf(GetParam());
    const std::size_t delivered = steps.delivered.size();
    EXPECT_EQ(steps.delivered, Sequence(delivered));
    if (in_flush) {
      EXPECT_GE(delivered, 21u);
      EXPECT_LE(delivered, 20 + window);
    } else {
      EXPECT_EQ(delivered, 21u);
    }
    EXPECT_LE(steps.taken, delivered - 1 + window);
    EXPECT_LT(steps.highest_worked.load(), delivered - 1 + window);
    const std::size_t worked = steps.worked.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(steps.worked.load(), worked) << "work went on after the run returned";
  }
}

// Out of memory in the work of one item: the items before it are delivered,
// none after it, and the failure passes through.
TEST_P(OrderedRunTest, AFailedItemEndsTheRunAfterTheItemsBeforeIt) {
  CountingSteps steps(1000);
  steps.max_delay_us = 100;
  steps.throw_in_work_at = 37;
  EXPECT_THROW(RunInOrder(steps, GetParam()), std::bad_alloc);
  EXPECT_EQ(steps.delivered, Sequence(37));
  EXPECT_LT(steps.highest_worked.load(), 37 + WindowOf(GetParam()));
}

TEST_P(OrderedRunTest, AFailureTakingAnItemPassesThroughWithTheThreadsJoined) {
  CountingSteps steps(1000);
  steps.max_delay_us = 100;
  steps.throw_in_next_at = 50;
  EXPECT_THROW(RunInOrder(steps, GetParam()), std::runtime_error);
  EXPECT_EQ(steps.taken, 50u);
  EXPECT_EQ(steps.delivered, Sequence(50)) << "not what one job delivers before the failure";
  const std::size_t worked = steps.worked.load();
  EXPECT_LE(worked, 50u);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(steps.worked.load(), worked) << "work went on after the run returned";
}

// Two ends met out of order: the one at the earlier item decides how the
// run ends, as with one job, whichever of the two the workers met first.
// The earlier item is held until the later end has had time to happen.
TEST_P(OrderedRunTest, TheEarliestEndDecides) {
  struct Case {
    const char* what;
    std::optional<std::size_t> refuse_at, throw_in_work_at, throw_in_next_at;
    std::size_t slow;       // held for a moment, then goes on as the case says
    std::size_t delivered;  // items handed over
    int outcome;            // 0: false, 1: std::bad_alloc
  };
  const Case cases[] = {
      {"refused before a failed item", 20, 25, std::nullopt, 20, 21, 0},
      {"failed item before a failed take", std::nullopt, 20, 25, 20, 20, 1},
      {"failed item before the refusal of a later one", 24, 20, std::nullopt, 20, 20, 1},
      // The earlier end arriving first: the later item is the one held.
      {"refusal before a failed item that fails later", 20, 25, std::nullopt, 25, 21, 0},
      {"failed item before a refusal that comes later", 24, 20, std::nullopt, 24, 20, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CountingSteps steps(1000);
    steps.refuse_at = c.refuse_at;
    steps.throw_in_work_at = c.throw_in_work_at;
    steps.throw_in_next_at = c.throw_in_next_at;
    steps.slow_index = c.slow;
    std::thread release([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      steps.release_slow = true;
    });
    if (c.outcome == 0) {
      bool result = true;
      EXPECT_NO_THROW(result = RunInOrder(steps, GetParam()));
      EXPECT_FALSE(result);
    } else {
      EXPECT_THROW(RunInOrder(steps, GetParam()), std::bad_alloc);
    }
    release.join();
    EXPECT_EQ(steps.delivered, Sequence(c.delivered));
  }
}

// One slow item holds the others back: the run takes no more than its
// window beyond it, and fills the window meanwhile.
TEST(OrderedRunWindowTest, OneSlowItemHoldsNoMoreThanTheWindow) {
  for (unsigned jobs : {2u, 4u}) {
    const std::size_t count = 3 * WindowOf(jobs);
    CountingSteps steps(count);
    steps.slow_index = 3;
    std::thread release([&] {
      // Released once the items before it and the window behind it are all
      // at work, or after ten seconds, so that a broken window fails the
      // test instead of hanging it.
      for (int i = 0; i < 100000 && steps.worked.load() < 3 + WindowOf(jobs); ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
      steps.release_slow = true;
    });
    EXPECT_TRUE(RunInOrder(steps, jobs));
    release.join();
    EXPECT_EQ(steps.delivered, Sequence(count));
    EXPECT_EQ(steps.max_alive, WindowOf(jobs)) << jobs << " jobs";
  }
}

// A thread that sets RELEASE once READY() holds, or after ten seconds,
// setting RESCUED too, so that a broken schedule fails the test instead of
// hanging it; a working run never waits for the ten seconds.
template <typename Ready>
std::thread ReleaseWhen(std::atomic<bool>& release, std::atomic<bool>& rescued, Ready ready) {
  return std::thread([&release, &rescued, ready] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) {
        rescued = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    release = true;
  });
}

// An item held up at work, wherever it falls among the items a worker
// claims at once, keeps no other item of the window from the other
// workers: every one of them is done while it is held, and it is let go
// only then (a rescue after ten seconds fails the test instead of hanging
// it, and is never waited for when the run works).
TEST(OrderedRunWindowTest, AHeldItemLeavesTheRestOfTheWindowToTheOthers) {
  for (unsigned jobs : {2u, 3u, 8u}) {
    for (std::size_t held : {0u, 1u, 7u, 40u}) {
      SCOPED_TRACE(std::to_string(jobs) + " jobs, item " + std::to_string(held) + " held");
      const std::size_t count = held + 2 * WindowOf(jobs);
      CountingSteps steps(count);
      steps.slow_index = held;
      std::atomic<bool> rescued{false};
      // Held, the items after it fill the window and are all done.
      const std::size_t done = held + WindowOf(jobs) - 1;
      std::thread release = ReleaseWhen(steps.release_slow, rescued,
                                        [&] { return steps.finished.load() >= done; });
      EXPECT_TRUE(RunInOrder(steps, jobs));
      release.join();
      EXPECT_FALSE(rescued.load()) << "the other items waited for the held one";
      EXPECT_EQ(steps.delivered, Sequence(count));
    }
  }
}

// Steps with work ahead, in PIECES pieces, done on the calling thread.
class AheadSteps : public CountingSteps {
 public:
  AheadSteps(std::size_t limit, std::size_t pieces) : CountingSteps(limit), pieces_(pieces) {}

  bool Ahead() override {
    EXPECT_EQ(std::this_thread::get_id(), caller) << "ahead on another thread";
    EXPECT_LT(done.load(), pieces_) << "asked for more after the last piece";
    done.fetch_add(1);
    return done.load() < pieces_;
  }

  std::atomic<std::size_t> done{0};

 private:
  std::size_t pieces_;
};

// While an item holds the window full, the calling thread does the work
// ahead, every piece of it and no more, and then waits; with one job it is
// never asked. The held item is let go once the pieces are done (or after
// ten seconds, which fails the test instead of hanging it).
TEST(OrderedRunAheadTest, TheCallingThreadWorksAheadWhileTheWindowIsFull) {
  for (const unsigned jobs : {1u, 2u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    constexpr std::size_t kPieces = 5;
    AheadSteps steps(3 * WindowOf(jobs), kPieces);
    steps.slow_index = 3;
    std::atomic<bool> rescued{false};
    std::thread release = ReleaseWhen(steps.release_slow, rescued,
                                      [&] { return jobs == 1 || steps.done.load() >= kPieces; });
    EXPECT_TRUE(RunInOrder(steps, jobs));
    release.join();
    EXPECT_FALSE(rescued.load()) << "the work ahead was not done while the window was full";
    EXPECT_EQ(steps.done.load(), jobs == 1 ? 0 : kPieces);
    EXPECT_EQ(steps.delivered, Sequence(3 * WindowOf(jobs)));
  }
}

// Workers kept for several runs, as for the lists of one verification:
// each run starts afresh after one that was refused or failed.
TEST(OrderedRunWorkersTest, ServeSeveralRunsInTurn) {
  struct Run {
    std::optional<std::size_t> refuse_at, throw_in_work_at;
    std::size_t delivered;
  };
  const Run runs[] = {{std::nullopt, std::nullopt, 300}, {20, std::nullopt, 21},
                      {std::nullopt, 37, 37}, {std::nullopt, std::nullopt, 300}};
  for (unsigned jobs : {1u, 2u, 3u}) {
    Workers workers(jobs);
    for (const Run& run : runs) {
      SCOPED_TRACE(std::to_string(jobs) + " jobs, " + std::to_string(run.delivered) + " delivered");
      CountingSteps steps(300);
      steps.max_delay_us = 100;
      steps.refuse_at = run.refuse_at;
      steps.throw_in_work_at = run.throw_in_work_at;
      if (run.throw_in_work_at) {
        EXPECT_THROW(RunInOrder(steps, workers), std::bad_alloc);
      } else {
        EXPECT_EQ(RunInOrder(steps, workers), !run.refuse_at);
      }
      EXPECT_EQ(steps.delivered, Sequence(run.delivered));
    }
  }
}

// Two items; the second one's work reads a pipe that the test feeds.
class PipeSteps : public Steps<Item> {
 public:
  // What comes of the first item: delivered, refused, or its work fails;
  // when it fails, so does the second one's once its read has ended.
  enum class First { kDelivered, kRefused, kFailed };

  PipeSteps(int fd, bool refuse_first)
      : PipeSteps(fd, refuse_first ? First::kRefused : First::kDelivered) {}
  PipeSteps(int fd, First first) : fd_(fd), first_(first) {}
  // The second item opens the FIFO at PATH itself, as a step opens a file
  // it digests, and reads it.
  PipeSteps(std::string path, bool refuse_first)
      : fifo_(std::move(path)), first_(refuse_first ? First::kRefused : First::kDelivered) {}

  bool Next(Item& item) override {
    if (taken_ == 2) return false;
    item.index = taken_++;
    return true;
  }

  // The first item waits until the second one's read has begun, so that it
  // is under way when the first is delivered.
  void Work(Item& item, Worker& /*worker*/) override {
    if (item.index == 0) {
      while (!reading.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
      std::this_thread::sleep_for(first_delay);
      if (first_ == First::kFailed) throw std::bad_alloc();
      return;
    }
    reading = true;
    char byte = 0;
    if (fifo_.empty()) {
      read_result = os::Read(fd_, &byte, 1);
    } else {
      const os::FileDescriptor fifo = os::OpenForReading(fifo_);
      read_result = fifo.IsOpen() ? os::ReadOpened(fifo.Get(), &byte, 1, false) : -1;
    }
    read_error = errno;
    if (first_ == First::kFailed) throw std::runtime_error("after the first failure");
  }

  bool Deliver(Item& item) override { return !(first_ == First::kRefused && item.index == 0); }

  // How long the first item's work goes on once the second one's read has
  // begun.
  std::chrono::milliseconds first_delay{5};
  std::atomic<bool> reading{false};
  ssize_t read_result = 0;
  int read_error = 0;

 private:
  int fd_ = -1;
  std::string fifo_;
  First first_;
  std::size_t taken_ = 0;
};

// Feeds a byte into the pipe END after ten seconds unless told to stop
// before, so that a run whose read is not broken off ends instead of
// hanging.
class Rescue {
 public:
  explicit Rescue(int end)
      : thread_([this, end] {
          for (int i = 0; i < 10000 && !done_.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          if (!done_.load()) {
            EXPECT_EQ(write(end, "x", 1), 1);
          }
        }) {}
  ~Rescue() {
    done_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// A run refused while a read of it waits breaks that read off; the next
// run on the same workers reads as ever. A writer that feeds the pipe
// after ten seconds keeps a run that is not broken off from hanging.
TEST(OrderedRunWorkersTest, AStopBreaksOffOnlyTheReadsOfItsRun) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);
  Workers workers(2);
  {
    PipeSteps steps(ends[0], true);
    {
      const Rescue rescue(ends[1]);
      EXPECT_FALSE(RunInOrder(steps, workers));
    }
    EXPECT_EQ(steps.read_result, -1);
    EXPECT_EQ(steps.read_error, EINTR);
  }
  {
    PipeSteps steps(ends[0], false);
    std::thread feed([&] {
      while (!steps.reading.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      EXPECT_EQ(write(ends[1], "y", 1), 1);
    });
    EXPECT_TRUE(RunInOrder(steps, workers));
    feed.join();
    EXPECT_EQ(steps.read_result, 1);
  }
  close(ends[0]);
  close(ends[1]);
}

// Two ends met in order: the earlier item fails first, and the later one
// fails only after that, once the end of the run has broken off its read.
// The earlier end still decides, as with one job.
TEST(OrderedRunWorkersTest, AnEndAfterAnEarlierOneChangesNothing) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);
  for (const unsigned jobs : {2u, 3u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    PipeSteps steps(ends[0], PipeSteps::First::kFailed);
    {
      const Rescue rescue(ends[1]);
      EXPECT_THROW(RunInOrder(steps, jobs), std::bad_alloc);
    }
    EXPECT_EQ(steps.read_result, -1);
    EXPECT_EQ(steps.read_error, EINTR);
  }
  close(ends[0]);
  close(ends[1]);
}

// Run again under the fault shim, each read and wait of a descriptor held
// for 200 ms before it is made (a test of its own in tests/CMakeLists.txt):
// the stop's one wake-up comes after the look at the stop and before the
// wait has begun, and still breaks it off: for a pipe handed to the step,
// whose wait comes first, and for a FIFO that the step opens and whose
// writer never comes, whose wait follows a read that finds no writer. A
// writer that feeds the pipe or opens the FIFO after ten seconds keeps a
// run whose wake-up was lost from hanging.
TEST(OrderedRunHeldWaitsTest, AWakeUpThatComesBeforeTheWaitBreaksItOff) {
  if (std::getenv("MULTISUM_SHIM_HOLD_WAITS") == nullptr) {
    GTEST_SKIP() << "runs under the fault shim only";
  }
  char fifo_template[] = "/tmp/ordered-run-XXXXXX";
  ASSERT_NE(mkdtemp(fifo_template), nullptr);
  const std::string fifo = std::string(fifo_template) + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe(ends), 0);
  for (const bool from_fifo : {false, true}) {
    SCOPED_TRACE(from_fifo ? "a FIFO the step opens" : "a pipe handed to the step");
    Workers workers(2);
    PipeSteps steps = from_fifo ? PipeSteps(fifo, true) : PipeSteps(ends[0], true);
    // Within the hold of the wait: the first one, or the one after the read.
    steps.first_delay = std::chrono::milliseconds(from_fifo ? 300 : 100);
    std::atomic<bool> rescued{false};
    {
      std::atomic<bool> done{false};
      std::thread rescue([&] {
        for (int i = 0; i < 10000 && !done.load(); ++i) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (done.load()) return;
        rescued = true;
        const int writer = from_fifo ? open(fifo.c_str(), O_WRONLY) : ends[1];
        EXPECT_EQ(write(writer, "x", 1), 1);
        if (from_fifo) close(writer);
      });
      EXPECT_FALSE(RunInOrder(steps, workers));
      done = true;
      rescue.join();
    }
    EXPECT_FALSE(rescued.load()) << "the wake-up was lost";
    EXPECT_EQ(steps.read_result, -1);
    EXPECT_EQ(steps.read_error, EINTR);
  }
  close(ends[0]);
  close(ends[1]);
  unlink(fifo.c_str());
  rmdir(fifo_template);
}

// Steps whose Next reads a byte of the file FD for each of LIMIT items, as
// a verification reads its list, with work of random length in between.
class ReadingSteps : public Steps<Item> {
 public:
  ReadingSteps(int fd, std::size_t limit) : fd_(fd), limit_(limit) {}

  bool Next(Item& item) override {
    if (taken_ == limit_) return false;
    char byte = 0;
    if (os::Read(fd_, &byte, 1) != 1) ++failed_reads;
    takers.insert(std::this_thread::get_id());
    item.index = taken_++;
    return true;
  }

  void Work(Item& item, Worker& /*worker*/) override {
    std::minstd_rand random(static_cast<unsigned>(item.index) + 1);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
  }

  bool Deliver(Item& /*item*/) override { return true; }

  std::size_t failed_reads = 0;
  std::set<std::thread::id> takers;

 private:
  int fd_;
  std::size_t limit_;
  std::size_t taken_ = 0;
};

// Every Next is made on one thread, run after run, and reaches a descriptor
// that the owner opened after the workers started, as the second list of a
// verification is: the workers that never take may have descriptor tables
// of their own, copied as they started.
TEST(OrderedRunWorkersTest, NextReachesWhatTheOwnerOpensBetweenRuns) {
  for (unsigned jobs : {2u, 3u, 8u}) {
    SCOPED_TRACE(std::to_string(jobs) + " jobs");
    Workers workers(jobs);
    std::set<std::thread::id> takers;
    for (int run = 0; run < 3; ++run) {
      const int fd = open("/dev/zero", O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ReadingSteps steps(fd, 400);
      EXPECT_TRUE(RunInOrder(steps, workers));
      close(fd);
      EXPECT_EQ(steps.failed_reads, 0u);
      takers.insert(steps.takers.begin(), steps.takers.end());
    }
    EXPECT_EQ(takers.size(), 1u);
  }
}

// Run a second time under the fault shim with thread starts failing from
// the Nth on (tests of their own in tests/CMakeLists.txt): the run carries
// on with the workers that started, or on the calling thread with none.
TEST(OrderedRunWithFailingThreadsTest, CarriesOnWithTheThreadsThatStarted) {
  const char* setting = std::getenv("MULTISUM_SHIM_FAIL_THREADS");
  if (setting == nullptr) GTEST_SKIP() << "runs under the fault shim only";
  CountingSteps steps(200);
  steps.max_delay_us = 100;
  EXPECT_TRUE(RunInOrder(steps, 4));
  EXPECT_EQ(steps.delivered, Sequence(200));
  EXPECT_EQ(steps.on_caller.load(), std::atoi(setting) == 1);
}

}  // namespace
}  // namespace multisum::run
