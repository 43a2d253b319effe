#include "bigfile/sigbus_guard.h"

#include <setjmp.h>
#include <signal.h>

#include <mutex>

#include "text/signal_pass_on.h"

namespace sidelane::bigfile::detail {
namespace {

struct GuardFrame {
  sigjmp_buf env;
  const void* volatile fault = nullptr;
};

// The innermost guarded body of this thread, if any.
thread_local GuardFrame* t_frame = nullptr;

struct sigaction g_previous {};
std::once_flag g_installed;

extern "C" void on_sigbus(int signal_number, siginfo_t* info, void* ucontext) {
  if (GuardFrame* frame = t_frame) {
    // A fault always reports an address; never leave the frame looking clean.
    frame->fault = info->si_addr != nullptr ? info->si_addr : static_cast<const void*>(frame);
    // SA_NODEFER left SIGBUS unblocked, so no signal mask needs restoring.
    siglongjmp(frame->env, 1);
  }
  // Not a guarded read: behave as before the handler was installed.
  text::pass_signal_on(g_previous, signal_number, info, ucontext);
}

void install_handler() { text::install_sigbus_handler(on_sigbus, g_previous); }

}  // namespace

const void* run_guarded_raw(void (*body)(void*), void* context) noexcept {
  std::call_once(g_installed, install_handler);
  GuardFrame frame;
  GuardFrame* const outer = t_frame;
  // No signal mask is saved: the handler runs with SIGBUS unblocked.
  if (sigsetjmp(frame.env, 0) != 0) {
    t_frame = outer;
    return frame.fault;
  }
  t_frame = &frame;
  body(context);
  t_frame = outer;
  return nullptr;
}

}  // namespace sidelane::bigfile::detail
