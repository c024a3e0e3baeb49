#include "base/interruption.hpp"

namespace multisum::os {
namespace {

constexpr int kWakeUpSignal = SIGURG;

thread_local const std::atomic<bool>* heeded_stop = nullptr;
// The thread's mask with the wake-up signal let in, while it heeds a stop.
thread_local sigset_t mask_for_waits;

struct sigaction previous_wake_up {};

// Does nothing: being run is what breaks off the wait.
extern "C" void NoteWakeUp(int) {}

sigset_t WakeUpSignal() {
  sigset_t wake_up;
  sigemptyset(&wake_up);
  sigaddset(&wake_up, kWakeUpSignal);
  return wake_up;
}

}  // namespace

void HeedStop(const std::atomic<bool>* stop) {
  const sigset_t wake_up = WakeUpSignal();
  if (stop != nullptr) {
    pthread_sigmask(SIG_BLOCK, &wake_up, &mask_for_waits);
    sigdelset(&mask_for_waits, kWakeUpSignal);
  } else if (heeded_stop != nullptr) {
    pthread_sigmask(SIG_UNBLOCK, &wake_up, nullptr);
  }
  heeded_stop = stop;
}

bool StopRequested() {
  return heeded_stop != nullptr && heeded_stop->load();
}

bool HeedsStop() { return heeded_stop != nullptr; }

const sigset_t* MaskForWaits() { return heeded_stop != nullptr ? &mask_for_waits : nullptr; }

WakeUps::WakeUps() {
  struct sigaction action {};
  action.sa_handler = NoteWakeUp;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: the interrupted wait fails with EINTR
  sigaction(kWakeUpSignal, &action, &previous_wake_up);
}

WakeUps::~WakeUps() { sigaction(kWakeUpSignal, &previous_wake_up, nullptr); }

void WakeUps::Wake(pthread_t thread) { pthread_kill(thread, kWakeUpSignal); }

}  // namespace multisum::os
