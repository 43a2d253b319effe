#include "commands/text_commands.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "commands/ignore_options_json.h"
#include "commands/json_args.h"
#include "commands/json_lines.h"
#include "runtime/deep_stack.h"
#include "text/text_document.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view DIFF_TEXT = "diff_text";

struct DiffTextArgs {
  std::string left_path;
  std::string right_path;
  diff::IgnoreOptions options;
};

std::expected<DiffTextArgs, std::string> decode_diff_text_args(const Json& call) {
  auto raw = top_level_required(DIFF_TEXT, call, "args");
  if (!raw) return std::unexpected(std::move(raw.error()));
  auto fail = [](std::string cause) { return std::unexpected(invalid_args(DIFF_TEXT, "args", cause)); };

  auto record = RecordReader::open(**raw, "DiffTextArgs");
  if (!record) return fail(record.error());
  DiffTextArgs args;
  auto left = record->required_string("left_path");
  if (!left) return fail(left.error());
  auto right = record->required_string("right_path");
  if (!right) return fail(right.error());
  args.left_path = std::move(*left);
  args.right_path = std::move(*right);
  // Absent or null options mean every option off.
  if (const Json* options = record->find("options"); options && !options->IsNull()) {
    auto decoded = decode_ignore_options(*options);
    if (!decoded) return fail(decoded.error());
    args.options = std::move(*decoded);
  }
  return args;
}

// Metadata follows symbolic links, so a link to a file counts as a file.
std::expected<bool, std::string> is_regular_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return S_ISREG(st.st_mode);
}

// Access and is-a-file checks on both paths, before any content is read.
std::expected<void, std::string> check_text_pair(const DiffTextArgs& args) {
  auto left = is_regular_file(args.left_path);
  if (!left) return std::unexpected(fmt::format("无法访问左侧文件 {}: {}", args.left_path, left.error()));
  auto right = is_regular_file(args.right_path);
  if (!right) return std::unexpected(fmt::format("无法访问右侧文件 {}: {}", args.right_path, right.error()));
  if (!*left) return std::unexpected(fmt::format("左侧不是文件：{}", args.left_path));
  if (!*right) return std::unexpected(fmt::format("右侧不是文件：{}", args.right_path));
  return {};
}

void write_segments(JsonWriter& w, const std::vector<diff::Segment>& segs) {
  w.StartArray();
  for (const auto& s : segs) {
    w.StartObject();
    write_key(w, "text");
    write_string(w, s.text);
    write_key(w, "changed");
    w.Bool(s.changed);
    w.EndObject();
  }
  w.EndArray();
}

void write_hunk(JsonWriter& w, const diff::Hunk& h) {
  w.StartObject();
  write_key(w, "kind");
  write_string(w, h.kind);
  write_key(w, "a_start");
  write_uint(w, h.a_start);
  write_key(w, "a_count");
  write_uint(w, h.a_count);
  write_key(w, "b_start");
  write_uint(w, h.b_start);
  write_key(w, "b_count");
  write_uint(w, h.b_count);
  write_key(w, "inline");
  w.StartArray();
  for (const auto& pair : h.inline_pairs) {
    w.StartObject();
    write_key(w, "a_line");
    write_uint(w, pair.a_line);
    write_key(w, "b_line");
    write_uint(w, pair.b_line);
    write_key(w, "a_segs");
    write_segments(w, pair.a_segs);
    write_key(w, "b_segs");
    write_segments(w, pair.b_segs);
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
}

CommandOutcome diff_text(const Json& call) {
  auto args = decode_diff_text_args(call);
  if (!args) return plain_error(args.error());
  if (auto checked = check_text_pair(*args); !checked) return app_error(checked.error());

  auto left = text::load_text_document(args->left_path);
  if (!left) return app_error(left.error());
  auto right = text::load_text_document(args->right_path);
  if (!right) return app_error(right.error());

  auto compared = runtime::run_on_deep_stack(
      [&] { return diff::compare_documents(std::move(*left), std::move(*right), args->options); });
  if (!compared) return app_error(fmt::format("diff 任务失败: {}", compared.error()));
  if (!*compared) return app_error(compared->error());
  return reply_json(diff_text_result_json(std::move(**compared)));
}

}  // namespace

void write_document_info(JsonWriter& w, const text::TextDocumentInfo& info) {
  w.StartObject();
  write_key(w, "path");
  write_string(w, info.path);
  write_key(w, "size");
  write_uint(w, info.size);
  write_key(w, "encoding");
  write_string(w, info.encoding);
  write_key(w, "had_bom");
  w.Bool(info.had_bom);
  write_key(w, "line_count");
  write_uint(w, info.line_count);
  write_key(w, "eol");
  write_string(w, info.eol);
  write_key(w, "replacement_chars");
  write_uint(w, info.replacement_chars);
  w.EndObject();
}

std::string diff_text_result_json(diff::DiffTextResult&& result) {
  // The two line arrays are nearly the whole reply: they are escaped on two
  // threads, and the small parts around them are written as usual.
  auto left_lines = std::async(std::launch::async, [&] { return json_string_array(result.left_lines.views()); });
  std::string right_lines = json_string_array(result.right_lines.views());
  const std::string left_array = left_lines.get();

  auto write_part = [](auto&& write) {
    JsonBuffer buffer;
    JsonWriter w(buffer);
    write(w);
    return take_json(buffer);
  };
  const std::string left_info = write_part([&](JsonWriter& w) { write_document_info(w, result.left); });
  const std::string right_info = write_part([&](JsonWriter& w) { write_document_info(w, result.right); });
  const std::string hunks = write_part([&](JsonWriter& w) {
    w.StartArray();
    for (const auto& h : result.hunks) write_hunk(w, h);
    w.EndArray();
  });
  const std::size_t hunk_count = result.hunks.size();
  result = {};  // the lines are in the arrays now

  std::string json;
  json.reserve(left_info.size() + right_info.size() + left_array.size() + right_lines.size() + hunks.size() + 200);
  json += "{\"left\":";
  json += left_info;
  json += ",\"right\":";
  json += right_info;
  json += ",\"left_lines\":";
  json += left_array;
  json += ",\"right_lines\":";
  json += right_lines;
  std::string().swap(right_lines);
  json += ",\"hunks\":";
  json += hunks;
  json += ",\"hunk_count\":";
  json += std::to_string(hunk_count);
  json += ",\"left_binary\":false,\"right_binary\":false,\"degraded\":null}";
  return json;
}

void register_text_commands(Dispatcher& dispatcher) {
  dispatcher.add({std::string(DIFF_TEXT), Runs::Task, "diff 任务失败", diff_text});
}

}  // namespace sidelane::commands
