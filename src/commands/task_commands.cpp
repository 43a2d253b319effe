/*
 * Connects long commands to the process-wide task registry. A command asks start_task for a lease,
 * then calls cancelled_outcome between its phases, and passes engine failures through
 * engine_failure so that a run stopped by a cancel reports the cancellation. task_progress and
 * cancel_task reach the same registry by id from the UI thread.
 */
#include "commands/task_commands.h"

#include "commands/json_reply.h"
#include "commands/json_args.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view TASK_ID = "task_id";
constexpr std::string_view TASK_PROGRESS = "task_progress";
constexpr std::string_view CANCEL_TASK = "cancel_task";

CommandOutcome task_progress(const Json& call) {
  auto id = required_arg(TASK_PROGRESS, call, TASK_ID, decode_string);
  if (!id) return plain_error(id.error());
  const auto snapshot = tasks::process_tasks().progress(*id);
  // An id the registry has no progress for, finished or never started, answers null rather than an
  // error.
  if (!snapshot) return reply_json("null");
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "phase");
  write_string(w, snapshot->phase);
  write_key(w, "done");
  write_uint(w, snapshot->done);
  write_key(w, "total");
  write_uint(w, snapshot->total);
  w.EndObject();
  return reply_json(take_json(buffer));
}

CommandOutcome cancel_task(const Json& call) {
  auto id = required_arg(CANCEL_TASK, call, TASK_ID, decode_string);
  if (!id) return plain_error(id.error());
  // Cancelling an unknown id is not reported: the reply is null either way.
  tasks::process_tasks().cancel(*id);
  return reply_json("null");
}

}  // namespace

std::expected<TaskLease, CommandOutcome> start_task(std::string_view command, const Json& call) {
  auto id = optional_arg(command, call, TASK_ID, decode_string);
  if (!id) return std::unexpected(plain_error(id.error()));
  // Without a task_id the run gets a default lease, which progress and cancel commands cannot
  // reach by name.
  if (!*id) return TaskLease{};
  auto lease = tasks::process_tasks().start(**id);
  // A second start with an id already running fails here, so two runs never share one id.
  if (!lease) return std::unexpected(app_error(task_running(std::move(lease.error()), **id)));
  return std::move(*lease);
}

std::optional<CommandOutcome> cancelled_outcome(const TaskLease& task) {
  if (!tasks::is_cancelled(task.progress())) return std::nullopt;
  return app_error(cancelled());
}

Failure engine_failure(const TaskLease& task, Failure failure) {
  // An engine stopped by the cancel flag says so in words only.
  if (failure.kind == FailureKind::Internal && tasks::is_cancelled(task.progress())) failure.kind = FailureKind::Cancelled;
  return failure;
}

void register_task_commands(Dispatcher& dispatcher) {
  dispatcher.add({std::string(TASK_PROGRESS), Runs::UiThread, "", task_progress});
  dispatcher.add({std::string(CANCEL_TASK), Runs::UiThread, "", cancel_task});
}

}  // namespace sidelane::commands
