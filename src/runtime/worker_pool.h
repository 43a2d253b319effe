// Threads that commands run on: a fixed pool of workers for tasks and a
// serial executor standing in for the user-interface thread. Every worker
// has a DEEP_STACK_SIZE stack, so the recursive comparisons run on the
// worker that took their command instead of a thread of their own.
//
//   WorkerPool pool(4);
//   pool.submit([] { ... });          // runs on some worker, any order
//   SerialExecutor ui;
//   ui.post([] { ... });              // runs one at a time, in order
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace sidelane::runtime {

// A queue drained by a fixed set of deep-stack threads; joined on destruction
// after the queue has run dry. A pool of no threads runs each job at once,
// on one deep-stack thread of its own that the submitter waits for: the
// one-shot `call` runs its single command that way instead of starting
// workers it would use once. Throws std::system_error when a worker cannot
// be started.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> job);

 private:
  void run();
  void stop_and_join();
  static void* thread_entry(void* pool);

  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  std::vector<pthread_t> m_threads;
};

// One thread running posted jobs in order: the user-interface thread of the
// headless hosts.
class SerialExecutor {
 public:
  SerialExecutor() : m_pool(1) {}
  void post(std::function<void()> job) { m_pool.submit(std::move(job)); }

 private:
  WorkerPool m_pool;
};

// Workers for tasks: enough that a slow comparison does not hold up the
// others, few enough not to swamp two cores with memory-heavy work.
[[nodiscard]] std::size_t default_worker_count();

}  // namespace sidelane::runtime
