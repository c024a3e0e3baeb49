// How long a cache line takes to go from one processor to another and back:
// two threads, each pinned to one of the two processors named, hand a flag
// to each other many times. Printed in nanoseconds, one number.
//
// Parallel runs pass lines between processors (a lock, a counter, a table
// of descriptors), and in a virtual machine two processors may be cores of
// one chiplet or of two, which changes that cost several times over, and
// may change during a run as the host moves them: the benchmark prints this
// figure beside the -jobs rows, so that they can be read.
//
//   core_round_trip FIRST SECOND
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kTrips = 200000;

alignas(64) std::atomic<int> flag{0};

bool Pin(int processor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

// The other side: hands each flag back.
void Answer(int processor) {
  if (!Pin(processor)) std::exit(1);
  for (int i = 0; i < kTrips; ++i) {
    while (flag.load(std::memory_order_acquire) != 1) {
    }
    flag.store(0, std::memory_order_release);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: core_round_trip FIRST SECOND\n");
    return 2;
  }
  const int first = std::atoi(argv[1]);
  const int second = std::atoi(argv[2]);
  if (!Pin(first)) return 1;
  std::thread other(Answer, second);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kTrips; ++i) {
    flag.store(1, std::memory_order_release);
    while (flag.load(std::memory_order_acquire) != 0) {
    }
  }
  const auto end = std::chrono::steady_clock::now();
  other.join();
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start);
  std::printf("%lld\n", static_cast<long long>(nanoseconds.count() / kTrips));
  return 0;
}
