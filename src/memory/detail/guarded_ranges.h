// What the portable half of the mapping guard (mapping_guard.cpp) shares with
// the platform's fault handler: the guarded mappings, which the handler reads
// without locks, and the handler's installation.
#pragma once

#include <atomic>
#include <cstdint>

namespace sidelane::memory::detail {

struct GuardedRange {
  std::atomic<std::uintptr_t> start{0};  // 0: free slot
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> patched{false};  // zero pages replaced some of it
};

// The guarded mapping holding address, or nullptr. Async-signal-safe.
[[nodiscard]] GuardedRange* guarded_range_at(std::uintptr_t address) noexcept;

// Installs the fault handler the first time; every entry point of the guard
// calls it before relying on the handler.
void ensure_fault_handler() noexcept;
// The platform's installation, run once by ensure_fault_handler.
void install_fault_handler() noexcept;

}  // namespace sidelane::memory::detail
