#include "runtime/worker_pool.h"

#include <algorithm>

namespace sidelane::runtime {

WorkerPool::WorkerPool(std::size_t threads) {
  m_threads.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
  }
  m_ready.notify_all();
  for (auto& t : m_threads) t.join();
}

void WorkerPool::submit(std::function<void()> job) {
  if (m_threads.empty()) {
    job();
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
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() * 2, MIN_WORKERS, MAX_WORKERS);
}

}  // namespace sidelane::runtime
