#include "base/wait_word.hpp"

#include <climits>

#ifdef __linux__
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace multisum::os {
namespace {

#ifdef __linux__
// The word's own bytes: an atomic of 32 bits is laid out as the integer.
auto* Address(const std::atomic<std::uint32_t>& word) {
  static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
  return reinterpret_cast<const std::uint32_t*>(&word);
}

void Futex(const std::atomic<std::uint32_t>& word, int operation, std::uint32_t value) {
  syscall(SYS_futex, Address(word), operation, value, nullptr, nullptr, 0);
}
#endif

}  // namespace

#ifdef __linux__
void AwaitChange(const std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  Futex(word, FUTEX_WAIT_PRIVATE, expected);
}

void WakeOne(const std::atomic<std::uint32_t>& word) {
  Futex(word, FUTEX_WAKE_PRIVATE, 1);
}

void WakeAll(const std::atomic<std::uint32_t>& word) {
  Futex(word, FUTEX_WAKE_PRIVATE, INT_MAX);
}
#else
// Elsewhere the standard library's wait, whose notify wakes every waiter.
void AwaitChange(const std::atomic<std::uint32_t>& word, std::uint32_t expected) {
  word.wait(expected);
}

void WakeOne(const std::atomic<std::uint32_t>& word) {
  const_cast<std::atomic<std::uint32_t>&>(word).notify_one();
}

void WakeAll(const std::atomic<std::uint32_t>& word) {
  const_cast<std::atomic<std::uint32_t>&>(word).notify_all();
}
#endif

}  // namespace multisum::os
