// Blocking calls that the owner of a thread can break off from another
// thread: how a run with several threads stops at once, though one of them
// waits in a read of a pipe, a FIFO or a terminal, or in the open of a FIFO
// that no writer opens.
#pragma once

#include <pthread.h>

#include <atomic>

namespace multisum::os {

// Makes the blocking calls of this layer on the calling thread (the opens,
// reads and waits of OpenForReading, Read, ReadReporting and WriteLine)
// heed STOP: once it is set, none is made any more, one under way that a
// wake-up breaks off is not repeated, and each fails with EINTR. Null, as
// on every thread at its start: they are repeated on EINTR as ever.
void HeedStop(const std::atomic<bool>* stop);

// Whether the calling thread heeds a stop that is set.
bool StopRequested();

// While it lives, the wake-up signal (SIGURG, which is ignored by default,
// so that one sent from outside changes nothing) has a handler that does
// nothing, installed without SA_RESTART, so that it breaks off the blocking
// call of the thread it reaches. Puts back the disposition it found. One at
// a time in a process.
class WakeUps {
 public:
  WakeUps();
  ~WakeUps();
  WakeUps(const WakeUps&) = delete;
  WakeUps& operator=(const WakeUps&) = delete;

  // Lets the wake-up reach the calling thread, which may have been started
  // with it blocked.
  static void Accept();

  // Breaks off the blocking call THREAD is in, if any. A thread that enters
  // one just after is not reached: repeat until it has ended.
  static void Wake(pthread_t thread);
};

}  // namespace multisum::os
