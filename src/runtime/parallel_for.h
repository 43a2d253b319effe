// Loops the engines spread over the processor's cores: a range of indexes is
// cut into chunks that the calling thread and a few helper threads, started
// for the loop, take in turn, each thread with state of its own. Standard
// threads only, so the loops run the same wherever the standard library does.
//
//   parallel_chunks<Scratch>(pieces.size(), 4, [&](Scratch& s, std::size_t begin, std::size_t end) {
//     for (std::size_t k = begin; k != end; ++k) scan(pieces[k], s);
//   });
//   run_both([&] { left = walk(a); }, [&] { right = walk(b); });
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace sidelane::runtime {

// Threads a loop may use at most, the calling one included: one per core,
// or fewer while a ParallelThreadLimit lives.
[[nodiscard]] std::size_t parallel_thread_count();

// Caps the loops' threads for the whole process while it lives, for a
// benchmark that measures the work of one thread.
class ParallelThreadLimit {
 public:
  explicit ParallelThreadLimit(std::size_t threads);
  ~ParallelThreadLimit();
  ParallelThreadLimit(const ParallelThreadLimit&) = delete;
  ParallelThreadLimit& operator=(const ParallelThreadLimit&) = delete;

 private:
  std::size_t m_previous;
};

// Runs work on the calling thread and on `helpers` more threads at once, and
// returns when every copy has returned. A helper that cannot be started
// leaves its share to the others, so work must not count on a number of
// copies. The first exception any copy throws is rethrown here.
void run_on_threads(std::size_t helpers, const std::function<void()>& work);

// Runs first and second at the same time (second on a helper thread when one
// can be started, else after first) and returns when both have; the first
// exception either throws is rethrown here, first's before second's.
void run_both(const std::function<void()>& first, const std::function<void()>& second);

// Calls body(state, begin, end) for the chunks [0, chunk), [chunk, 2·chunk),
// ... of [0, count), each exactly once, in no set order and in parallel. Each
// thread builds its own State (default-constructed) before its first chunk.
// After an exception no further chunk is started; it is rethrown here.
template <class State, class Body>
void parallel_chunks(std::size_t count, std::size_t chunk, Body&& body) {
  chunk = std::max<std::size_t>(chunk, 1);
  const std::size_t chunks = count / chunk + (count % chunk != 0 ? 1 : 0);
  if (chunks == 0) return;
  std::atomic<std::size_t> next{0};
  run_on_threads(std::min(chunks, parallel_thread_count()) - 1, [&] {
    std::optional<State> state;
    try {
      for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
        if (!state) state.emplace();
        body(*state, k * chunk, std::min(count, (k + 1) * chunk));
      }
    } catch (...) {
      next.store(chunks, std::memory_order_relaxed);
      throw;
    }
  });
}

}  // namespace sidelane::runtime
