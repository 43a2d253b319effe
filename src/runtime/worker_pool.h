// Threads that commands run on: a fixed pool of workers for tasks, a serial
// executor standing in for the user-interface thread, and deep-stack threads
// for the recursive comparisons.
//
//   WorkerPool pool(4);
//   pool.submit([] { ... });          // runs on some worker, any order
//   SerialExecutor ui;
//   ui.post([] { ... });              // runs one at a time, in order
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace sidelane::runtime {

// A queue drained by a fixed set of threads; joined on destruction after the
// queue has run dry. A pool of no threads runs each job at once on the thread
// that submits it: the one-shot `call` runs its single command that way
// instead of starting workers it would use once.
class WorkerPool {
 public:
  explicit WorkerPool(std::size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  void submit(std::function<void()> job);

 private:
  void run();

  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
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
