// Hands a signal that a guard does not own to the handler installed before
// it, so installing the guard changes nothing for anyone else's faults.
// Async-signal-safe: called from inside signal handlers.
#pragma once

#include <signal.h>

namespace sidelane::text {

inline void pass_signal_on(const struct sigaction& previous, int signal_number, siginfo_t* info,
                           void* ucontext) {
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal_number, info, ucontext);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal_number);
    return;
  }
  // Returning re-executes the faulting access, which now takes the default
  // action (a SIGBUS from a fault cannot be ignored either).
  ::signal(signal_number, SIG_DFL);
}

}  // namespace sidelane::text
