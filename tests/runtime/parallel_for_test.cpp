/*
 * Tests for parallel_chunks and run_both. parallel_chunks<State>(count, chunk, fn) is expected to
 * cover [0, count) in chunk-sized ranges, handing fn a State that stays on the thread that built
 * it. The tests check four things: every index is seen once, chunk bounds line up, State builds
 * stay within parallel_thread_count(), and a ParallelThreadLimit of one keeps work on the caller.
 * A thrown exception must stop new chunks and reach the caller. run_both must finish both
 * callables and rethrow the first one's error ahead of the second's.
 */
#include "runtime/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sidelane::runtime {
namespace {

// Counts how many States were built, to show each thread builds one at most.
struct CountedState {
  // Shared by every test in the process, so a test that counts builds resets it first.
  static inline std::atomic<int> built{0};
  // Set at construction, so a State used on another thread shows up as a mismatch.
  std::thread::id owner = std::this_thread::get_id();
  CountedState() { ++built; }
};

TEST(ParallelChunks, EveryIndexOnceWithChunkBounds) {
  struct Case {
    std::size_t count;
    std::size_t chunk;
  };
  // The cases cover an empty range, a count below one chunk, an exact fit, a short last chunk ({5,
  // 4} gives [0,4) and [4,5)), many chunks, and a chunk size of 0.
  for (const Case c : {Case{0, 4}, Case{1, 4}, Case{4, 4}, Case{5, 4}, Case{1000, 7}, Case{10, 0}}) {
    SCOPED_TRACE(testing::Message() << "count " << c.count << " chunk " << c.chunk);
    std::vector<std::atomic<int>> seen(c.count);
    std::atomic<bool> bad_bounds{false};
    parallel_chunks<CountedState>(c.count, c.chunk, [&](CountedState& state, std::size_t begin, std::size_t end) {
      // A state never wanders to another thread; chunks are whole and in range.
      if (state.owner != std::this_thread::get_id() || begin >= end || end > c.count) bad_bounds = true;
      // A chunk size of 0 is checked as 1, so {10, 0} must yield ten one-index chunks.
      const std::size_t chunk = std::max<std::size_t>(c.chunk, 1);
      // Each chunk must start on a multiple of the size and be full unless it ends at count: for
      // {5, 4}, [4,5) passes because end equals count.
      if (begin % chunk != 0 || (end - begin != chunk && end != c.count)) bad_bounds = true;
      for (std::size_t i = begin; i != end; ++i) ++seen[i];
    });
    EXPECT_FALSE(bad_bounds);
    for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ(seen[i], 1) << "index " << i;
  }
}

TEST(ParallelChunks, BuildsAtMostOneStatePerThread) {
  CountedState::built = 0;
  // 10,000 one-index chunks far outnumber the threads, so each thread runs many chunks yet may
  // build only one State.
  parallel_chunks<CountedState>(10'000, 1, [](CountedState&, std::size_t, std::size_t) {});
  EXPECT_GE(CountedState::built, 1);
  EXPECT_LE(static_cast<std::size_t>(CountedState::built), parallel_thread_count());
}

TEST(ParallelChunks, ALimitOfOneKeepsTheWorkOnTheCallingThread) {
  // While `one` lives, the reported thread count must be 1.
  const ParallelThreadLimit one(1);
  EXPECT_EQ(parallel_thread_count(), 1u);
  std::set<std::thread::id> threads;
  parallel_chunks<int>(100, 1, [&](int&, std::size_t, std::size_t) { threads.insert(std::this_thread::get_id()); });
  EXPECT_EQ(threads, std::set{std::this_thread::get_id()});
}

TEST(ParallelChunks, AnExceptionStopsNewChunksAndReachesTheCaller) {
  std::atomic<int> started{0};
  EXPECT_THROW(parallel_chunks<int>(100'000, 1,
                                    [&](int&, std::size_t begin, std::size_t) {
                                      ++started;
                                      if (begin == 0) throw std::runtime_error("first chunk");
                                      // Unstopped, the rest would take seconds.
                                      std::this_thread::sleep_for(std::chrono::microseconds(20));
                                    }),
               std::runtime_error);
  // If every chunk ran, 100,000 sleeps of 20 µs would follow the throw; fewer than half starting
  // shows the pool stopped handing out chunks.
  EXPECT_LT(started, 50'000);
}

TEST(RunBoth, RunsBothAndRethrowsTheFirstsErrorBeforeTheSeconds) {
  std::atomic<int> ran{0};
  run_both([&] { ++ran; }, [&] { ++ran; });
  EXPECT_EQ(ran, 2);

  ran = 0;
  try {
    run_both([&] { ++ran; throw std::runtime_error("first"); }, [&] { ++ran; throw std::logic_error("second"); });
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
  // Both throw, yet the first's runtime_error is the one caught, and the counter proves the second
  // still ran.
  EXPECT_EQ(ran, 2);  // the second ran to its end all the same
}

}  // namespace
}  // namespace sidelane::runtime
