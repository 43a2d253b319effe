/*
 * Copies or trashes a batch of entries from a folder comparison. Each command decodes its
 * arguments, answers a bad call with a plain string error, then starts a task. It walks the
 * entries in order, checks for cancellation before each one, and writes one result object per
 * entry tried, followed by a final cancelled flag. An entry's failure is written into that entry's
 * own result object through write_failure and does not stop the loop.
 */
#include "commands/dir_action_commands.h"

#include "commands/json_args.h"
#include "commands/json_reply.h"
#include "commands/messages.h"
#include "commands/task_commands.h"
#include "dir/copy_entries.h"
#include "files/trash.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view TRASH_ENTRIES = "trash_entries";
// The dispatcher uses these failure prefixes to word an exception that escapes a handler.
constexpr std::string_view TRASH_ENTRIES_FAILED = "移到回收站失败";
constexpr std::string_view COPY_ENTRIES = "copy_entries";
constexpr std::string_view COPY_ENTRIES_FAILED = "复制失败";

struct CopyRequest {
  std::string rel_path;
  bool overwrite = false;  // the user agreed to replace what is there
};

struct CopyArgs {
  std::string from_root;
  std::string to_root;
  std::vector<CopyRequest> entries;
};

// Decodes one entry of a copy request: a required rel_path and an optional overwrite.
std::expected<CopyRequest, std::string> decode_copy_request(const Json& value) {
  auto record = RecordReader::open(value, "CopyEntry");
  if (!record) return std::unexpected(std::move(record.error()));
  auto rel = record->required("rel_path", decode_string);
  if (!rel) return std::unexpected(std::move(rel.error()));
  // overwrite starts false, so an entry that leaves it out never replaces an existing file.
  CopyRequest request{std::move(*rel), false};
  if (auto step = record->optional_into("overwrite", decode_bool, request.overwrite); !step)
    return std::unexpected(std::move(step.error()));
  return request;
}

std::expected<CopyArgs, std::string> decode_copy_args(const Json& call) {
  auto record = ArgsRecord::open(COPY_ENTRIES, call, "CopyEntriesArgs");
  if (!record) return std::unexpected(std::move(record.error()));
  auto from = record->required("from_root", decode_string);
  if (!from) return std::unexpected(std::move(from.error()));
  auto to = record->required("to_root", decode_string);
  if (!to) return std::unexpected(std::move(to.error()));
  // Each element of the list is decoded by decode_copy_request, and the first bad element fails
  // the call.
  auto entries = record->required("entries", [](const Json& v) { return decode_list(v, decode_copy_request); });
  if (!entries) return std::unexpected(std::move(entries.error()));
  return CopyArgs{std::move(*from), std::move(*to), std::move(*entries)};
}

struct TrashArgs {
  std::string root;
  std::vector<std::string> entries;  // relative to root, as the rows' side rel_path
};

std::expected<TrashArgs, std::string> decode_trash_args(const Json& call) {
  auto record = ArgsRecord::open(TRASH_ENTRIES, call, "TrashEntriesArgs");
  if (!record) return std::unexpected(std::move(record.error()));
  auto root = record->required("root", decode_string);
  if (!root) return std::unexpected(std::move(root.error()));
  auto entries = record->required("entries", decode_string_list);
  if (!entries) return std::unexpected(std::move(entries.error()));
  return TrashArgs{std::move(*root), std::move(*entries)};
}

// A per-entry failure record: kind, message and params, without the code and feature fields that
// app_error adds.
void write_failure(JsonWriter& w, const Failure& failure) {
  w.StartObject();
  write_key(w, "kind");
  write_string(w, failure_kind_name(failure.kind));
  write_key(w, "message");
  write_string(w, failure.message);
  write_failure_params(w, failure);
  w.EndObject();
}

// Every entry is tried, whatever happened to the ones before it; the reply
// says of each where it went or why it stayed.
CommandOutcome trash_entries(const Json& call) {
  auto args = decode_trash_args(call);
  if (!args) return plain_error(args.error());
  auto task = start_task(TRASH_ENTRIES, call);
  if (!task) return task.error();
  tasks::Progress* progress = task->progress();
  // The phase total is the number of entries, and each entry advances it by one, so a finished run
  // reaches the total.
  tasks::begin_phase(progress, "trash", args->entries.size());
  // The trash folder is looked up once for the whole batch.
  const std::string trash_dir = files::home_trash_dir();
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "results");
  w.StartArray();
  for (const std::string& rel : args->entries) {
    // A cancelled run stops between entries: those done stay done and are reported.
    if (tasks::is_cancelled(progress)) break;
    auto trashed = files::move_to_trash(args->root, rel, trash_dir);
    w.StartObject();
    write_key(w, "rel_path");
    write_string(w, rel);
    write_key(w, "ok");
    // Exactly one of trashed_as and error is non-null, depending on whether the move succeeded.
    w.Bool(trashed.has_value());
    write_key(w, "trashed_as");
    if (trashed) write_string(w, *trashed);
    else w.Null();
    write_key(w, "error");
    if (trashed) w.Null();
    else write_failure(w, trashed.error());
    w.EndObject();
    // Progress advances after a failed entry as well as after one that succeeded.
    tasks::advance(progress, 1);
  }
  w.EndArray();
  write_key(w, "cancelled");
  // Cancellation is read again here, so the flag can be true even when a request to cancel arrived
  // after the last entry.
  w.Bool(tasks::is_cancelled(progress));
  w.EndObject();
  return reply_json(take_json(buffer));
}

std::string_view outcome_name(dir::CopyOutcome outcome) {
  switch (outcome) {
    case dir::CopyOutcome::Copied: return "copied";
    case dir::CopyOutcome::Exists: return "exists";
    case dir::CopyOutcome::Failed: return "failed";
  }
  // Reached only for a value outside the three cases listed in the switch.
  return "failed";
}

// Each entry is copied whatever happened to the ones before it; an existing
// file is replaced only for an entry that says overwrite.
CommandOutcome copy_entries(const Json& call) {
  auto args = decode_copy_args(call);
  if (!args) return plain_error(args.error());
  auto task = start_task(COPY_ENTRIES, call);
  if (!task) return task.error();
  tasks::Progress* progress = task->progress();
  // Unlike trash_entries, this phase is begun without a total, and progress is handed to
  // copy_entry for each entry.
  tasks::begin_phase(progress, "copy");
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "results");
  w.StartArray();
  for (const CopyRequest& request : args->entries) {
    if (tasks::is_cancelled(progress)) break;
    const dir::CopyResult result =
        dir::copy_entry(args->from_root, args->to_root, request.rel_path, request.overwrite, progress);
    w.StartObject();
    write_key(w, "rel_path");
    write_string(w, request.rel_path);
    write_key(w, "outcome");
    write_string(w, outcome_name(result.outcome));
    write_key(w, "files_copied");
    // files_copied and existing come from copy_entry's result and are written whatever the
    // outcome.
    w.Uint64(result.files_copied);
    write_key(w, "existing");
    w.StartArray();
    for (const std::string& rel : result.existing) write_string(w, rel);
    w.EndArray();
    write_key(w, "error");
    if (result.failure) write_failure(w, *result.failure);
    else w.Null();
    w.EndObject();
  }
  w.EndArray();
  write_key(w, "cancelled");
  w.Bool(tasks::is_cancelled(progress));
  w.EndObject();
  return reply_json(take_json(buffer));
}

}  // namespace

// Both commands run as worker tasks on files alone.
void register_dir_action_commands(Dispatcher& dispatcher) {
  dispatcher.add({std::string(COPY_ENTRIES), Runs::Task, COPY_ENTRIES_FAILED, copy_entries, Needs::FilesOnly});
  dispatcher.add({std::string(TRASH_ENTRIES), Runs::Task, TRASH_ENTRIES_FAILED, trash_entries, Needs::FilesOnly});
}

}  // namespace sidelane::commands
