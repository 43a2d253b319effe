/*
 * start registers a fresh shared Progress under the id in m_running and returns a Lease. The
 * lease's destruction or move-assignment calls finish, which erases the id. progress and cancel
 * look the id up under m_mutex. Map and lease share the Progress, so it outlives whichever lets go
 * first.
 */
#include "tasks/task_registry.h"

#include <fmt/format.h>

namespace sidelane::tasks {

TaskRegistry::Lease::Lease(TaskRegistry* owner, std::string id, std::shared_ptr<Progress> progress)
    : m_owner(owner), m_id(std::move(id)), m_progress(std::move(progress)) {}

// Exchanging in nullptr makes the moved-from lease's release do nothing.
TaskRegistry::Lease::Lease(Lease&& other) noexcept
    : m_owner(std::exchange(other.m_owner, nullptr)),
      m_id(std::move(other.m_id)),
      m_progress(std::move(other.m_progress)) {}

TaskRegistry::Lease& TaskRegistry::Lease::operator=(Lease&& other) noexcept {
  if (this != &other) {
    // The id this lease already holds is unregistered before it takes over the other's.
    release();
    m_owner = std::exchange(other.m_owner, nullptr);
    m_id = std::move(other.m_id);
    m_progress = std::move(other.m_progress);
  }
  return *this;
}

TaskRegistry::Lease::~Lease() { release(); }

void TaskRegistry::Lease::release() {
  if (m_owner) m_owner->finish(m_id);
  m_owner = nullptr;
}

std::expected<TaskRegistry::Lease, std::string> TaskRegistry::start(std::string id) {
  auto progress = std::make_shared<Progress>();
  std::lock_guard lock(m_mutex);
  // emplace keeps an existing entry and reports false, so a duplicate id is refused and the
  // running task keeps its Progress.
  if (!m_running.emplace(id, progress).second) return std::unexpected(fmt::format("任务 {} 正在运行", id));
  return Lease(this, std::move(id), std::move(progress));
}

std::optional<ProgressSnapshot> TaskRegistry::progress(std::string_view id) const {
  std::shared_ptr<Progress> progress;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_running.find(id);
    if (it == m_running.end()) return std::nullopt;
    // The copied pointer keeps the Progress alive, so the snapshot can run after the registry lock
    // is released, even if the run finishes meanwhile.
    progress = it->second;
  }
  return progress->snapshot();
}

void TaskRegistry::cancel(std::string_view id) {
  std::lock_guard lock(m_mutex);
  if (auto it = m_running.find(id); it != m_running.end()) it->second->cancel();
}

void TaskRegistry::finish(const std::string& id) {
  std::lock_guard lock(m_mutex);
  m_running.erase(id);
}

TaskRegistry& process_tasks() {
  // A function-local static is initialised once, even if several threads call this first.
  static TaskRegistry registry;
  return registry;
}

}  // namespace sidelane::tasks
