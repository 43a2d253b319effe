// What one long run is doing, and whether it should stop: counters written
// by the run's own workers and read by whoever asks.
//
//   Progress progress;                     // usually owned by a TaskRegistry lease
//   begin_phase(&progress, "content", n);  // engines take a nullable Progress*
//   for (...) {
//     if (is_cancelled(&progress)) return std::unexpected(std::string(CANCELLED));
//     advance(&progress);
//   }
//   progress.snapshot();                   // {"content", done, n}, from another thread
//
// Counting and the cancel check are relaxed atomics: they sit on hot loops.
// Only a change of phase and a snapshot take the small lock, so that a
// snapshot never pairs one phase's name with another's figures.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

namespace sidelane::tasks {

// The message of every run stopped on request.
inline constexpr std::string_view CANCELLED = "已取消";

struct ProgressSnapshot {
  std::string_view phase;  // a short key ("walk", "content", "chunks", "diff", "write"); empty before the first
  std::uint64_t done = 0;  // items or bytes of this phase
  std::uint64_t total = 0; // 0 when the phase's size is not known in advance
};

class Progress {
 public:
  // Starts a phase: done returns to 0. phase must outlive the run (a literal).
  void begin(std::string_view phase, std::uint64_t total = 0) {
    std::lock_guard lock(m_mutex);
    m_phase = phase;
    m_total.store(total, std::memory_order_relaxed);
    m_done.store(0, std::memory_order_relaxed);
  }
  void advance(std::uint64_t n = 1) { m_done.fetch_add(n, std::memory_order_relaxed); }
  // For phases whose size is learnt as they go (a folder walk).
  void grow_total(std::uint64_t n) { m_total.fetch_add(n, std::memory_order_relaxed); }

  void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
  [[nodiscard]] bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }

  [[nodiscard]] ProgressSnapshot snapshot() const {
    std::lock_guard lock(m_mutex);
    const std::uint64_t total = m_total.load(std::memory_order_relaxed);
    std::uint64_t done = m_done.load(std::memory_order_relaxed);
    if (total != 0) done = std::min(done, total);
    return {m_phase, done, total};
  }

 private:
  mutable std::mutex m_mutex;
  std::string_view m_phase;
  std::atomic<std::uint64_t> m_done{0};
  std::atomic<std::uint64_t> m_total{0};
  std::atomic<bool> m_cancelled{false};
};

// The same operations on an optional Progress: engines called without one
// (tests, older callers) count nothing and are never cancelled.
inline void begin_phase(Progress* p, std::string_view phase, std::uint64_t total = 0) {
  if (p) p->begin(phase, total);
}
inline void advance(Progress* p, std::uint64_t n = 1) {
  if (p) p->advance(n);
}
inline void grow_total(Progress* p, std::uint64_t n) {
  if (p) p->grow_total(n);
}
[[nodiscard]] inline bool is_cancelled(const Progress* p) { return p && p->cancelled(); }

}  // namespace sidelane::tasks
