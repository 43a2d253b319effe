/*
 * Thread helpers for the loops: a process-wide atomic cap limits how many threads a loop uses,
 * run_on_threads starts helpers that share one callable with the caller, and run_both pairs two
 * callables. Exceptions are caught per thread and rethrown on the calling thread only after every
 * thread has been joined.
 */
#include "runtime/parallel_for.h"

#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace sidelane::runtime {

namespace {

// Keeps the first exception of several threads.
class FirstError {
 public:
  void run(const std::function<void()>& work) {
    try {
      work();
    } catch (...) {
      std::lock_guard lock(m_mutex);
      // Later errors are dropped, so the one rethrown is whichever thread caught its exception
      // first.
      if (!m_error) m_error = std::current_exception();
    }
  }
  void rethrow() const {
    if (m_error) std::rethrow_exception(m_error);
  }

 private:
  std::mutex m_mutex;
  std::exception_ptr m_error;
};

std::atomic<std::size_t> thread_limit{0};  // 0: no limit

}  // namespace

std::size_t parallel_thread_count() {
  // hardware_concurrency may not know (0): one thread is always right.
  const std::size_t cores = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
  const std::size_t limit = thread_limit.load(std::memory_order_relaxed);
  // For example, 8 cores under a limit of 2 give 2; with no limit, all 8.
  return limit == 0 ? cores : std::min(cores, limit);
}

ParallelThreadLimit::ParallelThreadLimit(std::size_t threads)
    : m_previous(thread_limit.exchange(std::max<std::size_t>(threads, 1))) {}

ParallelThreadLimit::~ParallelThreadLimit() { thread_limit.store(m_previous); }

void run_on_threads(std::size_t helpers, const std::function<void()>& work) {
  FirstError error;
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t i = 0; i < helpers; ++i) {
    try {
      // Capturing by reference holds because every thread is joined before this frame ends.
      threads.emplace_back([&] { error.run(work); });
    } catch (const std::system_error&) {
      break;  // the threads already running and this one share the work
    }
  }
  error.run(work);
  for (std::thread& thread : threads) thread.join();
  error.rethrow();
}

void run_both(const std::function<void()>& first, const std::function<void()>& second) {
  std::exception_ptr first_error;
  std::exception_ptr second_error;
  const auto run_second = [&] {
    try {
      second();
    } catch (...) {
      second_error = std::current_exception();
    }
  };
  std::thread helper;
  try {
    helper = std::thread(run_second);
  } catch (const std::system_error&) {
  }
  try {
    first();
  } catch (...) {
    first_error = std::current_exception();
  }
  if (helper.joinable()) helper.join();
  else run_second();
  if (first_error) std::rethrow_exception(first_error);
  if (second_error) std::rethrow_exception(second_error);
}

}  // namespace sidelane::runtime
