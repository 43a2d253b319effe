#include "commands/merge_commands.h"

#include <fmt/format.h>

#include <cstdint>

#include "commands/json_args.h"
#include "commands/json_lines.h"
#include "commands/json_reply.h"
#include "commands/task_commands.h"
#include "merge/save_text.h"
#include "runtime/deep_stack.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view MERGE_THREE = "merge_three";
constexpr std::string_view SAVE_MERGED = "save_merged";
constexpr std::string_view FETCH_RANGE = "fetch_range";

// Opens the record under the call's `args` key; failures inside it become
// "invalid args `args` for command `{name}`: {cause}".
struct ArgsRecord {
  std::string_view command;
  RecordReader reader;

  [[nodiscard]] std::string fail(const std::string& cause) const { return invalid_args(command, "args", cause); }
};

std::expected<ArgsRecord, std::string> open_args(std::string_view command, const Json& call,
                                                 std::string_view record_name) {
  auto raw = top_level_required(command, call, "args");
  if (!raw) return std::unexpected(std::move(raw.error()));
  auto record = RecordReader::open(**raw, record_name);
  if (!record) return std::unexpected(invalid_args(command, "args", record.error()));
  return ArgsRecord{command, *record};
}

template <class Decode>
auto required_field(const RecordReader& record, std::string_view key, Decode decode)
    -> decltype(decode(std::declval<const Json&>())) {
  auto value = record.required(key);
  if (!value) return std::unexpected(std::move(value.error()));
  return decode(**value);
}

// ---- merge_three

struct MergeThreeArgs {
  std::string base_path;
  std::string left_path;
  std::string right_path;
};

std::expected<MergeThreeArgs, std::string> decode_merge_three_args(const Json& call) {
  auto rec = open_args(MERGE_THREE, call, "MergeThreeArgs");
  if (!rec) return std::unexpected(std::move(rec.error()));
  MergeThreeArgs args;
  for (auto [key, out] : {std::pair{"base_path", &args.base_path}, std::pair{"left_path", &args.left_path},
                          std::pair{"right_path", &args.right_path}}) {
    auto value = rec->reader.required_string(key);
    if (!value) return std::unexpected(rec->fail(value.error()));
    *out = std::move(*value);
  }
  return args;
}

// The merge reply is written straight into a ReplyBuffer rather than
// through rapidjson's writer: it holds three copies of every line, tens of
// megabytes for a large file, and the line arrays come from the
// word-at-a-time escaper of json_lines. The bytes are the same as rapidjson
// writes.

void put_uint(ReplyBuffer& out, std::uint64_t n) {
  const fmt::format_int digits(n);
  out.put(std::string_view(digits.data(), digits.size()));
}

void put_region(ReplyBuffer& out, const merge::MergeRegion& r) {
  // Kind names are plain lower-case words: nothing to escape.
  out.put("{\"kind\":\"");
  out.put(merge::region_kind_name(r.kind));
  out.put("\",\"base_start\":");
  put_uint(out, r.base_start);
  out.put(",\"base_count\":");
  put_uint(out, r.base_count);
  out.put(",\"left_start\":");
  put_uint(out, r.left_start);
  out.put(",\"left_count\":");
  put_uint(out, r.left_count);
  out.put(",\"right_start\":");
  put_uint(out, r.right_start);
  out.put(",\"right_count\":");
  put_uint(out, r.right_count);
  out.put(",\"base_lines\":");
  write_json_string_array(out, r.base_lines);
  out.put(",\"left_lines\":");
  write_json_string_array(out, r.left_lines);
  out.put(",\"right_lines\":");
  write_json_string_array(out, r.right_lines);
  out.put('}');
}

// Room for the keys and numbers of one region.
constexpr std::size_t REGION_OVERHEAD = 256;
// Quotes and comma around each line.
constexpr std::size_t LINE_OVERHEAD = 3;

// The reply's size when nothing needs escaping, so that a collected reply is
// built in one allocation.
std::size_t expected_reply_size(const merge::MergeResult& result) {
  std::size_t size = REGION_OVERHEAD;
  for (const auto& r : result.regions) {
    size += REGION_OVERHEAD;
    for (merge::Lines lines : {r.base_lines, r.left_lines, r.right_lines})
      for (std::string_view line : lines) size += line.size() + LINE_OVERHEAD;
  }
  return size;
}

// The reply of merge_three, written in pieces or collected whole; it keeps
// the loaded files its regions view.
class MergeReply final : public ReplyBody {
 public:
  explicit MergeReply(merge::MergedFiles merged) : m_merged(std::move(merged)) {}

  void write(ReplyBuffer& out) override { write_merge_result(out, m_merged.merge); }

  std::string collect() override { return merge_result_json(m_merged.merge); }

 private:
  merge::MergedFiles m_merged;
};

CommandOutcome merge_three(const Json& call) {
  auto args = decode_merge_three_args(call);
  if (!args) return plain_error(args.error());
  auto task = start_task(MERGE_THREE, call);
  if (!task) return task.error();
  // The merge itself is not interrupted: a cancel is seen before the reply.
  tasks::begin_phase(task->progress(), "merge");
  // Loading runs on the deep stack too: the whole merge is one operation
  // on its own thread.
  auto merged = runtime::run_on_deep_stack(
      [&] { return merge::merge_three_files(args->base_path, args->left_path, args->right_path); });
  if (!merged) return app_error(fmt::format("三方合并失败: {}", merged.error()));
  if (!*merged) return app_error(merged->error());
  if (auto cancelled = cancelled_outcome(*task)) return *cancelled;
  return reply_body(std::make_shared<MergeReply>(std::move(**merged)));
}

// ---- save_merged

std::expected<std::vector<std::string_view>, std::string> string_views(const Json& value) {
  if (!value.IsArray()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<std::string_view> out;
  out.reserve(value.Size());
  for (const auto& item : value.GetArray()) {
    if (!item.IsString()) return std::unexpected(invalid_type(item, "a string"));
    out.emplace_back(item.GetString(), item.GetStringLength());
  }
  return out;
}

// The lines stay views into the call's JSON document, which outlives the
// save: a million-line save then makes no second copy of its text.
struct SaveMergedArgs {
  std::string path;
  std::vector<std::string_view> lines;
  std::string encoding;
  bool had_bom = false;
  std::string eol;
};

std::expected<SaveMergedArgs, std::string> decode_save_merged_args(const Json& call) {
  auto rec = open_args(SAVE_MERGED, call, "SaveMergedArgs");
  if (!rec) return std::unexpected(std::move(rec.error()));
  const RecordReader& r = rec->reader;
  SaveMergedArgs args;
  auto path = r.required_string("path");
  if (!path) return std::unexpected(rec->fail(path.error()));
  auto lines = required_field(r, "lines", string_views);
  if (!lines) return std::unexpected(rec->fail(lines.error()));
  auto encoding = r.required_string("encoding");
  if (!encoding) return std::unexpected(rec->fail(encoding.error()));
  auto had_bom = required_field(r, "had_bom", decode_bool);
  if (!had_bom) return std::unexpected(rec->fail(had_bom.error()));
  auto eol = r.required_string("eol");
  if (!eol) return std::unexpected(rec->fail(eol.error()));
  args.path = std::move(*path);
  args.lines = std::move(*lines);
  args.encoding = std::move(*encoding);
  args.had_bom = *had_bom;
  args.eol = std::move(*eol);
  return args;
}

CommandOutcome save_merged(const Json& call) {
  auto args = decode_save_merged_args(call);
  if (!args) return plain_error(args.error());
  if (auto saved = merge::save_lines(args->path, args->lines, args->encoding, args->had_bom, args->eol); !saved)
    return app_error(saved.error());
  JsonBuffer buffer;
  JsonWriter w(buffer);
  write_string(w, args->path);
  return reply_json(take_json(buffer));
}

// ---- fetch_range

struct FetchRangeArgs {
  std::string path;
  std::uint64_t start_line = 0;
  std::uint64_t count = 0;
};

std::expected<FetchRangeArgs, std::string> decode_fetch_range_args(const Json& call) {
  auto rec = open_args(FETCH_RANGE, call, "FetchRangeArgs");
  if (!rec) return std::unexpected(std::move(rec.error()));
  const RecordReader& r = rec->reader;
  auto path = r.required_string("path");
  if (!path) return std::unexpected(rec->fail(path.error()));
  auto start_line = required_field(r, "start_line", decode_u64);
  if (!start_line) return std::unexpected(rec->fail(start_line.error()));
  auto count = required_field(r, "count", decode_u64);
  if (!count) return std::unexpected(rec->fail(count.error()));
  return FetchRangeArgs{std::move(*path), *start_line, *count};
}

CommandOutcome fetch_range(const Json& call) {
  auto args = decode_fetch_range_args(call);
  if (!args) return plain_error(args.error());
  auto window = bigfile::fetch_line_range(args->path, args->start_line, args->count);
  if (!window) return app_error(window.error());
  return reply_json(line_window_json(*window));
}

}  // namespace

void write_merge_result(ReplyBuffer& out, const merge::MergeResult& result) {
  out.put("{\"regions\":[");
  for (std::size_t i = 0; i < result.regions.size(); ++i) {
    if (i > 0) out.put(',');
    put_region(out, result.regions[i]);
  }
  out.put("],\"base_count\":");
  put_uint(out, result.base_count);
  out.put(",\"left_count\":");
  put_uint(out, result.left_count);
  out.put(",\"right_count\":");
  put_uint(out, result.right_count);
  out.put(",\"conflict_count\":");
  put_uint(out, result.conflict_count);
  out.put(",\"auto_count\":");
  put_uint(out, result.auto_count);
  out.put('}');
}

std::string merge_result_json(const merge::MergeResult& result) {
  std::string json;
  json.reserve(expected_reply_size(result));
  ReplyBuffer out([&](std::string_view piece) { json += piece; });
  write_merge_result(out, result);
  out.finish();
  return json;
}

std::string line_window_json(const bigfile::LineWindow& window) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "start_line");
  write_uint(w, window.start_line);
  write_key(w, "lines");
  w.StartArray();
  for (const auto& line : window.lines) write_string(w, line);
  w.EndArray();
  w.EndObject();
  return take_json(buffer);
}

void register_merge_commands(Dispatcher& dispatcher) {
  dispatcher.add({std::string(MERGE_THREE), Runs::Task, "三方合并失败", merge_three, Needs::FilesOnly});
  // Saving runs inside its task; a stray failure there is still a failed save.
  dispatcher.add({std::string(SAVE_MERGED), Runs::Task, "保存失败", save_merged, Needs::FilesOnly});
  dispatcher.add({std::string(FETCH_RANGE), Runs::Task, "读取区间失败", fetch_range, Needs::FilesOnly});
}

}  // namespace sidelane::commands
