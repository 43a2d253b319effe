// Progress and cancel for the long commands, through one registry per
// process (tasks/task_registry.h).
//
// A long command names its run with an optional top-level `task_id`:
//
//   auto task = start_task(DIFF_DIRS, call);   // unnamed when there is no task_id
//   if (!task) return task.error();            // a bad id, or one already running
//   dir::compare_dirs(a, b, options, task->progress());
//
// and while it runs, `task_progress` {task_id} answers {phase, done, total}
// (null once finished or never started) and `cancel_task` {task_id} asks it
// to stop; it then fails with "已取消" and writes nothing.
#pragma once

#include <expected>
#include <optional>
#include <string_view>

#include "commands/dispatch.h"
#include "commands/json_args.h"
#include "tasks/task_registry.h"

namespace sidelane::commands {

using TaskLease = tasks::TaskRegistry::Lease;

[[nodiscard]] std::expected<TaskLease, CommandOutcome> start_task(std::string_view command, const Json& call);

// The reply of a run that stopped because it was cancelled, or nothing.
[[nodiscard]] std::optional<CommandOutcome> cancelled_outcome(const TaskLease& task);

// An engine's failure for the reply: one the engine gave no kind, while the
// run's cancel flag is set, is the cancellation ("已取消").
[[nodiscard]] Failure engine_failure(const TaskLease& task, Failure failure);

void register_task_commands(Dispatcher& dispatcher);

}  // namespace sidelane::commands
