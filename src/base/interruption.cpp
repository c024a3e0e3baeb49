#include "base/interruption.hpp"

#include <signal.h>

namespace multisum::os {
namespace {

constexpr int kWakeUpSignal = SIGURG;

thread_local const std::atomic<bool>* heeded_stop = nullptr;

struct sigaction previous_wake_up {};

// Does nothing: being run is what breaks off the blocking call.
extern "C" void NoteWakeUp(int) {}

}  // namespace

void HeedStop(const std::atomic<bool>* stop) { heeded_stop = stop; }

bool StopRequested() {
  return heeded_stop != nullptr && heeded_stop->load(std::memory_order_relaxed);
}

WakeUps::WakeUps() {
  struct sigaction action {};
  action.sa_handler = NoteWakeUp;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the interrupted call fails with EINTR
  sigaction(kWakeUpSignal, &action, &previous_wake_up);
}

WakeUps::~WakeUps() { sigaction(kWakeUpSignal, &previous_wake_up, nullptr); }

void WakeUps::Accept() {
  sigset_t wake_up;
  sigemptyset(&wake_up);
  sigaddset(&wake_up, kWakeUpSignal);
  pthread_sigmask(SIG_UNBLOCK, &wake_up, nullptr);
}

void WakeUps::Wake(pthread_t thread) { pthread_kill(thread, kWakeUpSignal); }

}  // namespace multisum::os
