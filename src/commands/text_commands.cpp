#include "commands/text_commands.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "commands/ignore_options_json.h"
#include "commands/json_args.h"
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

void write_lines(JsonWriter& w, const text::LineList& lines) {
  w.StartArray();
  for (std::string_view line : lines) write_string(w, line);
  w.EndArray();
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
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "left");
  write_document_info(w, result.left);
  write_key(w, "right");
  write_document_info(w, result.right);
  write_key(w, "left_lines");
  write_lines(w, result.left_lines);
  write_key(w, "right_lines");
  write_lines(w, result.right_lines);
  write_key(w, "hunks");
  w.StartArray();
  for (const auto& h : result.hunks) write_hunk(w, h);
  w.EndArray();
  write_key(w, "hunk_count");
  write_uint(w, result.hunks.size());
  write_key(w, "left_binary");
  w.Bool(false);
  write_key(w, "right_binary");
  w.Bool(false);
  write_key(w, "degraded");
  w.Null();
  w.EndObject();
  // The lines are in the reply now: free them before the reply is copied out.
  result = {};
  return take_json(buffer);
}

void register_text_commands(Dispatcher& dispatcher) {
  dispatcher.add({std::string(DIFF_TEXT), Runs::Task, "diff 任务失败", diff_text});
}

}  // namespace sidelane::commands
