#include "text/truncation_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "text/signal_pass_on.h"

namespace sidelane::text {
namespace {

// Mappings guarded at once: a comparison maps at most three files, and
// several run at once only in the desktop program and serve.
constexpr std::size_t MAX_GUARDED = 64;

struct GuardedRange {
  std::atomic<std::uintptr_t> start{0};  // 0: free slot
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> patched{false};  // zero pages replaced some of it
};

GuardedRange g_ranges[MAX_GUARDED];
std::mutex g_slots_mutex;  // taken by guard/unguard only, never by the handler
struct sigaction g_previous {};
std::uintptr_t g_page_size = 4096;
std::once_flag g_installed;

void on_sigbus(int signal_number, siginfo_t* info, void* ucontext) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (GuardedRange& range : g_ranges) {
    const std::uintptr_t start = range.start.load(std::memory_order_acquire);
    const std::uintptr_t end = range.end.load(std::memory_order_acquire);
    if (start == 0 || address < start || address >= end) continue;
    // Zero pages from the faulting page to the end of the mapping: the file
    // ends before them now, so every later page would fault the same way.
    const std::uintptr_t page = address & ~(g_page_size - 1);
    const std::uintptr_t stop = (end + g_page_size - 1) & ~(g_page_size - 1);
    void* zeros = ::mmap(reinterpret_cast<void*>(page), stop - page, PROT_READ,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      range.patched.store(true, std::memory_order_release);
      return;  // the read is retried and finds zeros
    }
    break;
  }
  pass_signal_on(g_previous, signal_number, info, ucontext);
}

void install_handler() {
  g_page_size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  install_sigbus_handler(on_sigbus, g_previous);
}

}  // namespace

bool guard_mapping(const void* data, std::size_t size) noexcept {
  std::call_once(g_installed, install_handler);
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  std::lock_guard lock(g_slots_mutex);
  for (GuardedRange& range : g_ranges) {
    if (range.start.load(std::memory_order_relaxed) != 0) continue;
    range.patched.store(false, std::memory_order_relaxed);
    range.end.store(start + size, std::memory_order_release);
    range.start.store(start, std::memory_order_release);
    return true;
  }
  return false;
}

void unguard_mapping(const void* data) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  std::lock_guard lock(g_slots_mutex);
  for (GuardedRange& range : g_ranges) {
    if (range.start.load(std::memory_order_relaxed) != start) continue;
    range.start.store(0, std::memory_order_release);
    range.end.store(0, std::memory_order_release);
    return;
  }
}

bool mapping_intact(const void* data) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  for (const GuardedRange& range : g_ranges) {
    if (range.start.load(std::memory_order_acquire) == start) return !range.patched.load(std::memory_order_acquire);
  }
  return true;
}

}  // namespace sidelane::text
