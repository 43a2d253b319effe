// The runs of this process that a caller has named, so that another request
// can ask how far one is (task_progress) or stop it (cancel_task).
//
//   TaskRegistry tasks;
//   auto lease = tasks.start("dirs-7");     // refused while "dirs-7" runs
//   if (!lease) return fail(lease.error());
//   compare_dirs(a, b, options, lease->progress());
//   // elsewhere: tasks.progress("dirs-7"), tasks.cancel("dirs-7")
//   // the lease's destruction forgets the id
//
// Names live only as long as their run: an unknown or finished name has no
// progress, and cancelling it does nothing.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tasks/progress.h"

namespace sidelane::tasks {

class TaskRegistry {
 public:
  // Holds one registered run; unregisters it on destruction. A lease made
  // without a name (Lease{}) has no progress and registers nothing.
  class Lease {
   public:
    Lease() = default;
    Lease(Lease&& other) noexcept;
    Lease& operator=(Lease&& other) noexcept;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();

    // nullptr for an unnamed run.
    [[nodiscard]] Progress* progress() const { return m_progress.get(); }

   private:
    friend class TaskRegistry;
    Lease(TaskRegistry* owner, std::string id, std::shared_ptr<Progress> progress);
    void release();

    TaskRegistry* m_owner = nullptr;
    std::string m_id;
    std::shared_ptr<Progress> m_progress;
  };

  // Registers a run under id; fails when a run of that name is still going.
  [[nodiscard]] std::expected<Lease, std::string> start(std::string id);
  [[nodiscard]] std::optional<ProgressSnapshot> progress(std::string_view id) const;
  void cancel(std::string_view id);

 private:
  void finish(const std::string& id);

  mutable std::mutex m_mutex;
  std::map<std::string, std::shared_ptr<Progress>, std::less<>> m_running;
};

// The registry of this process: tasks are reachable only from the process
// that runs them.
[[nodiscard]] TaskRegistry& process_tasks();

}  // namespace sidelane::tasks
