/*
 * Workers are pthreads with the deep stack size that wait on one condition variable for a shared
 * queue. Stopping sets a flag under the mutex, wakes them all and joins them, and each worker
 * finishes the queued jobs before it leaves.
 */
#include "runtime/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "runtime/deep_stack.h"

namespace sidelane::runtime {

WorkerPool::WorkerPool(std::size_t threads) {
  m_threads.reserve(threads);
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) throw std::system_error(rc, std::generic_category(), "worker");
  int rc = pthread_attr_setstacksize(&attr, DEEP_STACK_SIZE);
  for (std::size_t i = 0; rc == 0 && i < threads; ++i) {
    pthread_t thread{};
    rc = pthread_create(&thread, &attr, thread_entry, this);
    if (rc == 0) m_threads.push_back(thread);
  }
  pthread_attr_destroy(&attr);
  // Threads already started are stopped and joined before throwing, since no destructor runs for a
  // constructor that does not finish.
  if (rc != 0) {
    stop_and_join();
    throw std::system_error(rc, std::generic_category(), "failed to start a worker");
  }
}

WorkerPool::~WorkerPool() { stop_and_join(); }

void WorkerPool::stop_and_join() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_ready.notify_all();
  for (pthread_t thread : m_threads) pthread_join(thread, nullptr);
  m_threads.clear();
}

void* WorkerPool::thread_entry(void* pool) {
  static_cast<WorkerPool*>(pool)->run();
  return nullptr;
}

void WorkerPool::submit(std::function<void()> job) {
  if (m_threads.empty()) {
    // A job must run, reply included: when no thread can be started it runs
    // here, on the ordinary stack.
    bool started = false;
    (void)run_deep([&] {
      started = true;
      job();
    });
    if (!started) job();
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_ready.notify_one();
}

void WorkerPool::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(m_mutex);
      m_ready.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
      // Waking to an empty queue can only mean stopping, so the worker leaves once the queue is
      // drained.
      if (m_jobs.empty()) return;
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();
  }
}

std::size_t default_worker_count() {
  constexpr std::size_t MIN_WORKERS = 4;
  constexpr std::size_t MAX_WORKERS = 16;
  // For example, 0 reported cores give 4 workers, 4 cores give 8, and 12 cores give the cap of 16.
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() * 2, MIN_WORKERS, MAX_WORKERS);
}

}  // namespace sidelane::runtime
