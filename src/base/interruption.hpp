// Blocking calls that the owner of a thread can break off from another
// thread: how a run with several threads stops at once, though one of them
// waits in a read of a pipe, a FIFO or a terminal, or for a FIFO's writer.
//
// A stop and its wake-up never miss each other. A thread that heeds a stop
// keeps the wake-up signal blocked, looks at the stop before each blocking
// call, and blocks only in a wait that lets the signal in for as long as it
// waits and no longer (ppoll). A wake-up sent after the look is pending
// when the wait begins and breaks it off at once; one sent before it is
// seen by the look. So one wake-up per thread is enough, and none is sent
// again.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>

namespace multisum::os {

// Makes the blocking calls of this layer on the calling thread (the opens,
// reads and waits of OpenForReading, Read, ReadOpened, ReadReporting and
// WriteLine) heed STOP: once it is set, none is made any more, one under
// way that a wake-up breaks off is not repeated, and each fails with EINTR.
// While a stop is heeded the wake-up signal is blocked on this thread but
// in those waits, and a read waits for its descriptor before it is made
// (see Read). Null, as on every thread at its start: the calls are made
// as they come and repeated on EINTR as ever, and the signal lets in again.
void HeedStop(const std::atomic<bool>* stop);

// Whether the calling thread heeds a stop that is set.
bool StopRequested();

// Whether the calling thread heeds a stop, set or not.
bool HeedsStop();

// The signal mask for a wait on the calling thread: the thread's own with
// the wake-up signal let in, while it heeds a stop; null otherwise (the
// wait keeps the mask the thread has).
const sigset_t* MaskForWaits();

// While it lives, the wake-up signal (SIGURG, which is ignored by default,
// so that one sent from outside changes nothing) has a handler that does
// nothing, installed without SA_RESTART, so that it breaks off the wait of
// the thread it reaches. Puts back the disposition it found. One at a time
// in a process.
class WakeUps {
 public:
  WakeUps();
  ~WakeUps();
  WakeUps(const WakeUps&) = delete;
  WakeUps& operator=(const WakeUps&) = delete;

  // Breaks off the wait THREAD, a thread that heeds a stop already set, is
  // in or enters next.
  static void Wake(pthread_t thread);
};

}  // namespace multisum::os
