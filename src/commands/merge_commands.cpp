#include "commands/merge_commands.h"

#include <cstdint>

#include "commands/json_args.h"
#include "commands/json_lines.h"
#include "commands/json_reply.h"
#include "commands/messages.h"
#include "commands/task_commands.h"
#include "merge/save_text.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view MERGE_THREE = "merge_three";
constexpr std::string_view SAVE_MERGED = "save_merged";

// ---- merge_three

struct MergeThreeArgs {
  std::string base_path;
  std::string left_path;
  std::string right_path;
};

std::expected<MergeThreeArgs, std::string> decode_merge_three_args(const Json& call) {
  auto rec = ArgsRecord::open(MERGE_THREE, call, "MergeThreeArgs");
  if (!rec) return std::unexpected(std::move(rec.error()));
  MergeThreeArgs args;
  for (auto [key, out] : {std::pair{"base_path", &args.base_path}, std::pair{"left_path", &args.left_path},
                          std::pair{"right_path", &args.right_path}}) {
    auto value = rec->required(key, decode_string);
    if (!value) return std::unexpected(std::move(value.error()));
    *out = std::move(*value);
  }
  return args;
}

// The merge reply holds three copies of every line, tens of megabytes for
// a large file: it is written straight into a ReplyBuffer, its line arrays
// by the word-at-a-time escaper of json_lines.

void write_region(WriterTo<ReplyBuffer>& w, ReplyBuffer& out, const merge::MergeRegion& r) {
  w.StartObject();
  write_key(w, "kind");
  write_string(w, merge::region_kind_name(r.kind));
  for (auto [key, n] : {std::pair<std::string_view, std::uint64_t>{"base_start", r.base_start},
                        {"base_count", r.base_count},
                        {"left_start", r.left_start},
                        {"left_count", r.left_count},
                        {"right_start", r.right_start},
                        {"right_count", r.right_count}}) {
    write_key(w, key);
    write_uint(w, n);
  }
  for (const auto& member : {std::pair<std::string_view, merge::Lines>{"base_lines", r.base_lines},
                              {"left_lines", r.left_lines},
                              {"right_lines", r.right_lines}}) {
    write_raw_member(w, member.first, rapidjson::kArrayType, [&] { write_json_string_array(out, member.second); });
  }
  w.EndObject();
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
  // The worker's deep stack holds the anchor recursion of long inputs.
  auto merged = merge::merge_three_files(args->base_path, args->left_path, args->right_path);
  if (!merged) return app_error(merged.error());
  if (auto cancelled = cancelled_outcome(*task)) return *cancelled;
  return reply_body(std::make_shared<MergeReply>(std::move(*merged)));
}

// ---- save_merged

// The lines stay views into the call's JSON document, which outlives the
// save: a million-line save then makes no second copy of its text.
struct SaveMergedArgs {
  std::string path;
  std::vector<std::string_view> lines;
  std::string encoding;
  bool had_bom = false;
  std::string eol;
};

std::expected<std::vector<std::string_view>, std::string> decode_lines(const Json& value) {
  return decode_list(value, decode_string_view);
}

std::expected<SaveMergedArgs, std::string> decode_save_merged_args(const Json& call) {
  auto rec = ArgsRecord::open(SAVE_MERGED, call, "SaveMergedArgs");
  if (!rec) return std::unexpected(std::move(rec.error()));
  auto path = rec->required("path", decode_string);
  if (!path) return std::unexpected(std::move(path.error()));
  auto lines = rec->required("lines", decode_lines);
  if (!lines) return std::unexpected(std::move(lines.error()));
  auto encoding = rec->required("encoding", decode_string);
  if (!encoding) return std::unexpected(std::move(encoding.error()));
  auto had_bom = rec->required("had_bom", decode_bool);
  if (!had_bom) return std::unexpected(std::move(had_bom.error()));
  auto eol = rec->required("eol", decode_string);
  if (!eol) return std::unexpected(std::move(eol.error()));
  return SaveMergedArgs{std::move(*path), std::move(*lines), std::move(*encoding), *had_bom, std::move(*eol)};
}

CommandOutcome save_merged(const Json& call) {
  auto args = decode_save_merged_args(call);
  if (!args) return plain_error(args.error());
  if (auto saved = merge::save_lines(args->path, args->lines, args->encoding, args->had_bom, args->eol); !saved)
    return app_error(saved.error());
  return reply_json(json_string(args->path));
}

}  // namespace

void write_merge_result(ReplyBuffer& out, const merge::MergeResult& result) {
  WriterTo<ReplyBuffer> w(out);
  w.StartObject();
  write_key(w, "regions");
  w.StartArray();
  for (const auto& region : result.regions) write_region(w, out, region);
  w.EndArray();
  for (auto [key, n] : {std::pair<std::string_view, std::uint64_t>{"base_count", result.base_count},
                        {"left_count", result.left_count},
                        {"right_count", result.right_count},
                        {"conflict_count", result.conflict_count},
                        {"auto_count", result.auto_count}}) {
    write_key(w, key);
    write_uint(w, n);
  }
  w.EndObject();
}

std::string merge_result_json(const merge::MergeResult& result) {
  std::string json;
  json.reserve(expected_reply_size(result));
  ReplyBuffer out([&](std::string_view piece) { json += piece; });
  write_merge_result(out, result);
  out.finish();
  return json;
}

void register_merge_commands(Dispatcher& dispatcher) {
  dispatcher.add({std::string(MERGE_THREE), Runs::Task, MERGE_THREE_FAILED, merge_three, Needs::FilesOnly});
  // Saving runs inside its task; a stray failure there is still a failed save.
  dispatcher.add({std::string(SAVE_MERGED), Runs::Task, SAVE_FAILED, save_merged, Needs::FilesOnly});
}

}  // namespace sidelane::commands
