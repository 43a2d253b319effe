// The mapping guard's fault handling on POSIX systems: a SIGBUS handler.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "memory/detail/guarded_ranges.h"
#include "memory/mapping_guard.h"

namespace sidelane::memory::detail {
namespace {

struct GuardFrame {
  sigjmp_buf env;
  const void* volatile fault = nullptr;
};

// The innermost guarded body of this thread, if any.
thread_local GuardFrame* t_frame = nullptr;

struct sigaction g_previous {};
std::uintptr_t g_page_size = 4096;

// Zero pages from the faulting page to the end of the mapping: the file ends
// before them now, so every later page would fault the same way.
bool zero_rest_of(GuardedRange& range, std::uintptr_t address) {
  const std::uintptr_t page = address & ~(g_page_size - 1);
  const std::uintptr_t end = range.end.load(std::memory_order_acquire);
  const std::uintptr_t stop = (end + g_page_size - 1) & ~(g_page_size - 1);
  void* zeros = ::mmap(reinterpret_cast<void*>(page), stop - page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                       -1, 0);
  if (zeros == MAP_FAILED) return false;
  range.patched.store(true, std::memory_order_release);
  return true;
}

// Hands a fault the guard does not own to the handler installed before it,
// so installing the guard changes nothing for anyone else's faults.
// Async-signal-safe.
void pass_signal_on(int signal_number, siginfo_t* info, void* ucontext) {
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal_number, info, ucontext);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
    g_previous.sa_handler(signal_number);
    return;
  }
  // Returning re-executes the faulting access, which now takes the default
  // action (a SIGBUS from a fault cannot be ignored either).
  ::signal(signal_number, SIG_DFL);
}

extern "C" void on_sigbus(int signal_number, siginfo_t* info, void* ucontext) {
  if (GuardFrame* frame = t_frame) {
    // A fault always reports an address; never leave the frame looking clean.
    frame->fault = info->si_addr != nullptr ? info->si_addr : static_cast<const void*>(frame);
    // SA_NODEFER left SIGBUS unblocked, so no signal mask needs restoring.
    siglongjmp(frame->env, 1);
  }
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  if (GuardedRange* range = guarded_range_at(address); range != nullptr && zero_rest_of(*range, address)) {
    return;  // the read is retried and finds zeros
  }
  pass_signal_on(signal_number, info, ucontext);
}

}  // namespace

void install_fault_handler() noexcept {
  g_page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  // SA_NODEFER leaves SIGBUS unblocked while the handler runs, so the handler
  // may leave by siglongjmp without a signal mask to restore.
  struct sigaction action {};
  action.sa_sigaction = on_sigbus;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &g_previous);
}

const void* run_guarded_raw(void (*body)(void*), void* context) noexcept {
  ensure_fault_handler();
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

}  // namespace sidelane::memory::detail
