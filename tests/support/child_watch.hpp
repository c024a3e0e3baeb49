// Watching a running child from the test: its state, its signal handlers,
// and the moment it opens a FIFO.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace multisum::test {

// Whether PID has a handler of its own for SIGNAL_NUMBER.
bool Catches(pid_t pid, int signal_number);

// The one-letter state of PID: 'S' while it waits in a blocking call, 'Z'
// once it has ended.
char State(pid_t pid);

// The number of the system call PID waits in, as <sys/syscall.h> numbers
// them; -1 while it runs or once it has ended.
long WaitingCall(pid_t pid);

// Whether some thread of PID waits in the system call CALL, as a run with
// workers waits in a worker while its first thread waits for the worker.
bool SomeThreadWaitsIn(pid_t pid, long call);

// How many times the first thread of PID has given up its processor of its
// own accord: once each time it begins to sleep, so that a thread sleeping
// in one call keeps the count until something wakes it.
long VoluntarySwitches(pid_t pid);

// Polls CONDITION until it holds; false after a generous delay, so that a
// broken program fails the test instead of hanging it.
bool WaitFor(const std::function<bool()>& condition);

// Opens the FIFO at PATH for writing once PID waits to read it; -1 when PID
// ends first, so that no open is left waiting for a reader that never comes.
int OpenWriter(pid_t pid, const std::string& path);

}  // namespace multisum::test
