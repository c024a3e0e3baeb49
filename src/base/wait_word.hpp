// Sleeping until another thread changes a word: the one way the threads of
// a run wait for each other. The system's own wait on an address (a futex
// on Linux), so that a thread that waits gives up its processor at once
// and one that wakes nobody makes no system call: the standard library's
// wait on an atomic spins and yields first, which costs processors that
// the other threads of the run could use.
#pragma once

#include <atomic>
#include <cstdint>

namespace multisum::os {

// Sleeps while WORD holds EXPECTED, until a Wake on WORD; may return
// early (a signal, a wake meant for another value): the caller looks again.
void AwaitChange(const std::atomic<std::uint32_t>& word, std::uint32_t expected);

// Wakes one thread, or all, sleeping on WORD.
void WakeOne(const std::atomic<std::uint32_t>& word);
void WakeAll(const std::atomic<std::uint32_t>& word);

}  // namespace multisum::os
