/*
 * Compares two folders and writes batch reports over many folder pairs. diff_dirs decodes the pair
 * arguments and options, runs the folder comparison as a task, and returns a DirDiffReply body
 * instead of a string. The dispatcher then either streams that body through a ReplyBuffer or
 * collects it whole, and both paths go through write_dir_diff_result. batch_report decodes the
 * pairs, the output path and the locale, writes the report, and answers with a small summary
 * object.
 */
#include "commands/dir_commands.h"

#include <fmt/format.h>

#include "commands/json_args.h"
#include "commands/json_reply.h"
#include "commands/messages.h"
#include "commands/task_commands.h"
#include "dir/batch_report.h"
#include "dir/compare_dirs.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view DIFF_DIRS = "diff_dirs";
constexpr std::string_view BATCH_REPORT = "batch_report";

std::expected<dir::DirDiffOptions, std::string> decode_dir_diff_options(const Json& value) {
  auto record = RecordReader::open(value, "DirDiffOptions");
  if (!record) return std::unexpected(std::move(record.error()));
  dir::DirDiffOptions options;
  // All four optional_into calls run while the initializer list is built, before the loop checks
  // any of them. The loop then returns the first failure in list order.
  for (auto step : {record->optional_into("size_tolerance", decode_u64, options.size_tolerance),
                    record->optional_into("ignore_patterns", decode_string_list, options.ignore_patterns),
                    record->optional_into("ignore_lines", decode_string_list, options.ignore_lines),
                    record->optional_into("use_gitignore", decode_bool, options.use_gitignore)}) {
    if (!step) return std::unexpected(std::move(step.error()));
  }
  return options;
}

struct BatchReportArgs {
  std::vector<dir::FolderPair> pairs;
  std::string output_path;
  // Chinese is the default when the call gives no locale.
  dir::ReportLanguage language = dir::ReportLanguage::Chinese;
};

// The interface passes its own locale ("zh-CN" or "en"); "zh" is accepted too.
std::expected<dir::ReportLanguage, std::string> decode_report_language(const Json& value) {
  auto text = decode_string(value);
  if (!text) return std::unexpected(std::move(text.error()));
  if (*text == "zh" || *text == "zh-CN") return dir::ReportLanguage::Chinese;
  if (*text == "en") return dir::ReportLanguage::English;
  // Any other text fails the call; for example, "fr" names itself and lists the three accepted
  // values.
  return std::unexpected(fmt::format("unknown variant `{}`, expected one of `zh`, `zh-CN`, `en`", *text));
}

std::expected<dir::FolderPair, std::string> decode_pair(const Json& value) {
  // A pair must be a JSON array of exactly two strings. For example, ["a","b","c"] fails with
  // "invalid length 3, expected a tuple of size 2".
  if (!value.IsArray()) return std::unexpected(invalid_type(value, "a tuple of size 2"));
  if (value.Size() != 2)
    return std::unexpected(fmt::format("invalid length {}, expected a tuple of size 2", value.Size()));
  auto left = decode_string(value[0]);
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = decode_string(value[1]);
  if (!right) return std::unexpected(std::move(right.error()));
  return dir::FolderPair{std::move(*left), std::move(*right)};
}

std::expected<BatchReportArgs, std::string> decode_batch_report_args(const Json& call) {
  auto record = ArgsRecord::open(BATCH_REPORT, call, "BatchReportArgs");
  if (!record) return std::unexpected(std::move(record.error()));
  auto pairs = record->required("pairs", [](const Json& value) { return decode_list(value, decode_pair); });
  if (!pairs) return std::unexpected(std::move(pairs.error()));
  auto output = record->required("output_path", decode_string);
  if (!output) return std::unexpected(std::move(output.error()));
  // When nullable yields no value, the language falls back to Chinese through value_or below.
  auto language = record->nullable("locale", decode_report_language);
  if (!language) return std::unexpected(std::move(language.error()));
  return BatchReportArgs{std::move(*pairs), std::move(*output), language->value_or(dir::ReportLanguage::Chinese)};
}

// A folder result can be tens of megabytes: it is written through a reply
// buffer, straight to the output where the host takes replies in pieces.
using DirJsonWriter = WriterTo<ReplyBuffer>;

void write_meta(DirJsonWriter& w, const dir::DirFileMeta& meta) {
  w.StartObject();
  write_key(w, "rel_path");
  write_string(w, meta.rel_path);
  write_key(w, "is_dir");
  w.Bool(meta.is_dir);
  write_key(w, "size");
  w.Uint64(meta.size);
  write_key(w, "mtime_ms");
  // mtime_ms is written as a signed 64-bit number.
  w.Int64(meta.mtime_ms);
  w.EndObject();
}

void write_optional_meta(DirJsonWriter& w, const std::optional<dir::DirFileMeta>& meta) {
  // A side on which the entry is absent is written as null.
  if (meta) write_meta(w, *meta);
  else w.Null();
}

// The reply of diff_dirs, written in pieces or collected whole.
class DirDiffReply final : public ReplyBody {
 public:
  // Owns the result, so it outlives the handler until the dispatcher writes or collects it.
  explicit DirDiffReply(dir::DirDiffResult result) : m_result(std::move(result)) {}
  // Streams straight into the host's buffer. This is the path for hosts that take replies in
  // pieces.
  void write(ReplyBuffer& out) override { write_dir_diff_result(out, m_result); }
  // Used by the dispatcher for hosts that take replies whole.
  std::string collect() override { return dir_diff_result_json(m_result); }

 private:
  dir::DirDiffResult m_result;
};

CommandOutcome diff_dirs(const Json& call) {
  auto args = decode_pair_args<dir::DirDiffOptions>(DIFF_DIRS, call, "DirDiffArgs", decode_dir_diff_options);
  if (!args) return plain_error(args.error());
  auto task = start_task(DIFF_DIRS, call);
  if (!task) return task.error();
  auto result = dir::compare_dirs(args->left_path, args->right_path, args->options, task->progress());
  // An engine failure becomes an AppError through engine_failure. An argument error was already
  // answered as a plain string.
  if (!result) return app_error(engine_failure(*task, std::move(result.error())));
  // Returned as a body, so a large result is never built as one string unless the host asks for
  // whole replies.
  return reply_body(std::make_shared<DirDiffReply>(std::move(*result)));
}

CommandOutcome batch_report(const Json& call) {
  auto args = decode_batch_report_args(call);
  if (!args) return plain_error(args.error());
  auto task = start_task(BATCH_REPORT, call);
  if (!task) return task.error();
  auto summary = dir::write_batch_report(args->pairs, args->output_path, task->progress(), args->language);
  if (!summary) return app_error(engine_failure(*task, std::move(summary.error())));
  return reply_json(batch_summary_json(*summary));
}

}  // namespace

// Key order is fixed: entries, left_root, right_root, counts, warning.
void write_dir_diff_result(ReplyBuffer& out, const dir::DirDiffResult& result) {
  DirJsonWriter w(out);
  w.StartObject();
  write_key(w, "entries");
  w.StartArray();
  for (const auto& entry : result.entries) {
    w.StartObject();
    write_key(w, "rel_path");
    write_string(w, entry.rel_path);
    write_key(w, "status");
    write_string(w, dir::dir_status_name(entry.status));
    write_key(w, "left");
    write_optional_meta(w, entry.left);
    write_key(w, "right");
    write_optional_meta(w, entry.right);
    w.EndObject();
  }
  w.EndArray();
  write_key(w, "left_root");
  write_string(w, result.left_root);
  write_key(w, "right_root");
  write_string(w, result.right_root);
  write_key(w, "counts");
  w.StartObject();
  write_key(w, "same");
  w.Uint64(result.counts.same);
  write_key(w, "changed");
  w.Uint64(result.counts.changed);
  write_key(w, "added");
  w.Uint64(result.counts.added);
  write_key(w, "removed");
  w.Uint64(result.counts.removed);
  write_key(w, "total_compared");
  w.Uint64(result.counts.total_compared);
  w.EndObject();
  write_key(w, "warning");
  if (result.warning) write_string(w, *result.warning);
  else w.Null();
  w.EndObject();
}

std::string dir_diff_result_json(const dir::DirDiffResult& result) {
  std::string json;
  // A size hint of 256 bytes plus 200 per entry; for example, 1000 entries reserve 200256 bytes.
  // The string still grows past it if needed.
  json.reserve(256 + result.entries.size() * 200);
  // Every piece the buffer passes on is appended to json.
  ReplyBuffer out([&](std::string_view piece) { json += piece; });
  write_dir_diff_result(out, result);
  // finish is called before json is returned, so everything the buffer passes on lands in the
  // string first.
  out.finish();
  return json;
}

std::string batch_summary_json(const dir::BatchSummary& s) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  // The six counters are written in this fixed order as unsigned numbers, followed by the output
  // path.
  for (auto [key, n] : {std::pair<std::string_view, std::uint64_t>{"total_pairs", s.total_pairs},
                        {"same_count", s.same_count},
                        {"diff_count", s.diff_count},
                        {"total_added", s.total_added},
                        {"total_removed", s.total_removed},
                        {"total_changed", s.total_changed}}) {
    write_key(w, key);
    write_uint(w, n);
  }
  write_key(w, "output_path");
  write_string(w, s.output_path);
  w.EndObject();
  return take_json(buffer);
}

// Both commands run as worker tasks on files alone.
void register_dir_commands(Dispatcher& dispatcher) {
  dispatcher.add({std::string(DIFF_DIRS), Runs::Task, DIFF_DIRS_FAILED, diff_dirs, Needs::FilesOnly});
  dispatcher.add({std::string(BATCH_REPORT), Runs::Task, BATCH_REPORT_FAILED, batch_report, Needs::FilesOnly});
}

}  // namespace sidelane::commands
