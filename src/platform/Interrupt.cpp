#include "platform/Interrupt.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <exception>
#include <string>

namespace tavora {
namespace {

std::atomic<int> active_checkpoints{0};
volatile sig_atomic_t pending_signal = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int number) {
  if (active_checkpoints.load() > 0) {
    pending_signal = number;
    return;
  }
  // No work that cleans up is running: the signal does what it always did.
  ::signal(number, SIG_DFL);
  ::raise(number);
}

void InstallOnce() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no restart: a prompt waiting for input returns and the work goes on to its check
    for (int number : kSignals) {
      struct sigaction old {};
      // A signal the caller ignores (nohup) stays ignored.
      if (::sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
      ::sigaction(number, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

}  // namespace

InterruptCheckpoint::InterruptCheckpoint() {
  InstallOnce();
  ++active_checkpoints;
}

InterruptCheckpoint::~InterruptCheckpoint() {
  // A signal that came after the work's last check still ends the process, once the work is done.
  if (--active_checkpoints == 0 && pending_signal != 0 && std::uncaught_exceptions() == 0) {
    const int number = pending_signal;
    pending_signal = 0;
    ::signal(number, SIG_DFL);
    ::raise(number);
  }
}

Interrupted::Interrupted(int signal_number)
    : std::runtime_error(signal_number == SIGINT    ? "Interrupted by Ctrl-C"
                         : signal_number == SIGTERM ? "Interrupted by SIGTERM"
                                                    : "Interrupted by SIGHUP"),
      signal_(signal_number) {}

void ThrowIfInterrupted() {
  const int number = pending_signal;
  if (number == 0) return;
  pending_signal = 0;
  throw Interrupted(number);
}

WorkerSignalMask::WorkerSignalMask() {
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &saved_);
}

WorkerSignalMask::~WorkerSignalMask() {
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

}  // namespace tavora
