/*
 * Keeps a fixed table of guarded address ranges that the fault handler searches without locks,
 * while guarding and unguarding fill and clear slots under a mutex. A slot is free while its start
 * is zero. Guarding stores end before start, both with release, so a reader that acquires a
 * non-zero start also sees its end. mapping_intact reads the patched flag that the handler sets.
 */
#include "memory/mapping_guard.h"

#include <atomic>
#include <cstdint>
#include <mutex>

#include "memory/detail/guarded_ranges.h"

namespace sidelane::memory {
namespace {

// Mappings guarded at once: a comparison maps at most three files, and
// several run at once only in the desktop program and serve.
constexpr std::size_t MAX_GUARDED = 64;

detail::GuardedRange g_ranges[MAX_GUARDED];
std::mutex g_slots_mutex;  // taken by guard/unguard only, never by the handler
std::once_flag g_installed;

}  // namespace

namespace detail {

GuardedRange* guarded_range_at(std::uintptr_t address) noexcept {
  for (GuardedRange& range : g_ranges) {
    const std::uintptr_t start = range.start.load(std::memory_order_acquire);
    const std::uintptr_t end = range.end.load(std::memory_order_acquire);
    // Zero marks a free slot, so a slot caught between unguarding's two stores is skipped.
    if (start != 0 && address >= start && address < end) return &range;
  }
  return nullptr;
}

void ensure_fault_handler() noexcept { std::call_once(g_installed, install_fault_handler); }

}  // namespace detail

bool guard_mapping(const void* data, std::size_t size) noexcept {
  detail::ensure_fault_handler();
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  std::lock_guard lock(g_slots_mutex);
  for (detail::GuardedRange& range : g_ranges) {
    // Reset before the start is published, since the slot may keep the flag from an earlier
    // mapping.
    if (range.start.load(std::memory_order_relaxed) != 0) continue;
    // Guarding runs ensure_fault_handler before taking the lock, so the handler is in place by the
    // time the caller reads the mapping.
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
  for (detail::GuardedRange& range : g_ranges) {
    // Slots are matched by start address alone; an address that is not guarded changes nothing.
    if (range.start.load(std::memory_order_relaxed) != start) continue;
    range.start.store(0, std::memory_order_release);
    range.end.store(0, std::memory_order_release);
    return;
  }
}

bool mapping_intact(const void* data) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  for (const detail::GuardedRange& range : g_ranges) {
    if (range.start.load(std::memory_order_acquire) == start) return !range.patched.load(std::memory_order_acquire);
  }
  // An address with no guarded slot reads as intact.
  return true;
}

}  // namespace sidelane::memory
