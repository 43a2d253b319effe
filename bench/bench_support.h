// Small pieces the benchmark programs share: a deterministic generator and
// a phase timer.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace sidelane::bench {

// SplitMix64: fast, deterministic for a seed, good enough for test data.
struct SplitMix {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

// Runs f once and prints the phase name with the milliseconds it took.
template <class F>
auto timed(const char* phase, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  auto value = f();
  const auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-28s %9.1f\n", phase, ms);
  return value;
}

}  // namespace sidelane::bench
