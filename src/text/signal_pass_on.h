// The SIGBUS guards' shared signal plumbing: installing a guard's handler,
// and handing a signal the guard does not own to the handler installed
// before it, so installing the guard changes nothing for anyone else's faults.
#pragma once

#include <signal.h>

namespace sidelane::text {

// Installs `handler` for SIGBUS and keeps the one it replaces in `previous`.
// SA_NODEFER leaves SIGBUS unblocked while the handler runs, so the handler
// may leave by siglongjmp without a signal mask to restore.
inline void install_sigbus_handler(void (*handler)(int, siginfo_t*, void*), struct sigaction& previous) {
  struct sigaction action {};
  action.sa_sigaction = handler;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous);
}

// Async-signal-safe: called from inside signal handlers.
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
