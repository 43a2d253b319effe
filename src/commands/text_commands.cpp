#include "commands/text_commands.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <optional>

#include "commands/ignore_options_json.h"
#include "commands/json_args.h"
#include "commands/json_lines.h"
#include "commands/pair_args.h"
#include "commands/task_commands.h"
#include "commands/top_level_args.h"
#include "encoding/encoding.h"
#include "runtime/deep_stack.h"
#include "text/text_document.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view DIFF_TEXT = "diff_text";
constexpr std::string_view PROBE_TEXT = "probe_text";

using DiffTextArgs = PairArgs<diff::IgnoreOptions>;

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

template <class Writer>
void write_segments(Writer& w, const std::vector<diff::Segment>& segs) {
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

template <class Writer>
void write_hunk(Writer& w, const diff::Hunk& h) {
  w.StartObject();
  write_key(w, "kind");
  write_string(w, diff::hunk_kind_name(h.kind));
  write_range_fields(w, h);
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

// The form a text file is stored in (encoding, mark, line-ending style),
// without a comparison: what saving needs to write text back alike. The
// whole file is loaded, since the line-ending style counts every terminator.
CommandOutcome probe_text(const Json& call) {
  auto path = required_arg(PROBE_TEXT, call, "path", decode_string);
  if (!path) return plain_error(path.error());
  // Only a regular file: reading a pipe or a device could wait forever.
  auto regular = is_regular_file(*path);
  if (!regular) return app_error(fmt::format("无法读取 {}：{}", *path, regular.error()));
  if (!*regular) return app_error(fmt::format("不是文件：{}", *path));
  auto document = text::load_text_document(*path);
  if (!document) return app_error(document.error());
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "encoding");
  write_string(w, document->info.encoding);
  write_key(w, "had_bom");
  w.Bool(document->info.had_bom);
  write_key(w, "eol");
  write_string(w, document->info.eol);
  w.EndObject();
  return reply_json(take_json(buffer));
}

template <class Writer>
void write_document_info(Writer& w, const text::TextDocumentInfo& info) {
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

}  // namespace

namespace {

// The reply around its two line arrays: everything before the left one,
// between them, and after the right one.
constexpr std::string_view BETWEEN_LINE_ARRAYS = ",\"right_lines\":";

// Everything before the left line array, into out (a string or a ReplyBuffer).
template <class Out>
void put_head(Out& out, const diff::DiffTextResult& result) {
  put_text(out, "{\"left\":");
  put_json_value(out, [&](auto& w) { write_document_info(w, result.left); });
  put_text(out, ",\"right\":");
  put_json_value(out, [&](auto& w) { write_document_info(w, result.right); });
  put_text(out, ",\"left_lines\":");
}

// Everything after the right line array.
template <class Out>
void put_tail(Out& out, const diff::DiffTextResult& result) {
  put_text(out, ",\"hunks\":");
  put_json_value(out, [&](auto& w) {
    w.StartArray();
    for (const auto& h : result.hunks) write_hunk(w, h);
    w.EndArray();
  });
  put_text(out, ",\"hunk_count\":" + std::to_string(result.hunks.size()) +
                    ",\"left_binary\":false,\"right_binary\":false,\"degraded\":null}");
}

// The reply of diff_text, written in pieces or collected whole.
class DiffTextReply final : public ReplyBody {
 public:
  explicit DiffTextReply(diff::DiffTextResult result) : m_result(std::move(result)) {}

  void write(ReplyBuffer& out) override {
    put_head(out, m_result);
    write_json_string_array(out, m_result.left_lines.views());
    out.put(BETWEEN_LINE_ARRAYS);
    write_json_string_array(out, m_result.right_lines.views());
    put_tail(out, m_result);
    m_result = {};
  }

  std::string collect() override { return diff_text_result_json(std::move(m_result)); }

 private:
  diff::DiffTextResult m_result;
};

CommandOutcome diff_text(const Json& call) {
  auto args = decode_pair_args<diff::IgnoreOptions>(DIFF_TEXT, call, "DiffTextArgs", decode_ignore_options);
  if (!args) return plain_error(args.error());
  auto task = start_task(DIFF_TEXT, call);
  if (!task) return task.error();
  // The comparison itself is not interrupted: a cancel is seen between the
  // reading, the comparison and the reply.
  tasks::begin_phase(task->progress(), "read");
  if (auto checked = check_text_pair(*args); !checked) return app_error(checked.error());

  // Once the left file is read and known to be text its loading can no
  // longer fail (short of the file shrinking under the read), so the right
  // file is loaded while the left one is cut into lines. The right file is
  // still never read when the left one fails. Each file's ENCDBG lines are
  // written together, the left file's first.
  auto left_bytes = text::read_text_bytes(args->left_path);
  if (!left_bytes) return app_error(left_bytes.error());
  auto right_load = std::async(std::launch::async, [&] {
    encoding::HeldDebugLines held;
    auto doc = text::load_text_document(args->right_path);
    return std::pair{std::move(doc), held.take()};
  });
  auto left = text::decode_text_document(args->left_path, std::move(*left_bytes));
  auto [right, right_debug] = right_load.get();
  encoding::write_debug_lines(right_debug);
  if (!left) return app_error(left.error());
  if (!right) return app_error(right.error());
  if (auto cancelled = cancelled_outcome(*task)) return *cancelled;
  tasks::begin_phase(task->progress(), "diff");

  auto compared = runtime::run_on_deep_stack(
      [&] { return diff::compare_documents(std::move(*left), std::move(*right), args->options); });
  if (!compared) return app_error(fmt::format("diff 任务失败: {}", compared.error()));
  if (!*compared) return app_error(compared->error());
  if (auto cancelled = cancelled_outcome(*task)) return *cancelled;
  return reply_body(std::make_shared<DiffTextReply>(std::move(**compared)));
}

}  // namespace

std::string diff_text_result_json(diff::DiffTextResult&& result) {
  std::string head;
  put_head(head, result);
  std::string tail;
  put_tail(tail, result);

  // The two line arrays are nearly the whole reply. Their exact sizes are
  // measured first, then both are written on two threads straight into one
  // buffer: no intermediate copies of whole files.
  const auto left_lines = result.left_lines.views();
  const auto right_lines = result.right_lines.views();
  auto left_size = std::async(std::launch::async, [&] { return json_string_array_size(left_lines); });
  const std::size_t right_size = json_string_array_size(right_lines);
  const std::size_t left_bytes = left_size.get();
  const std::size_t total = head.size() + left_bytes + BETWEEN_LINE_ARRAYS.size() + right_size + tail.size();

  std::string json;
  json.resize_and_overwrite(total, [&](char* out, std::size_t) {
    char* p = std::copy(head.begin(), head.end(), out);
    char* right_at = p + left_bytes + BETWEEN_LINE_ARRAYS.size();
    auto left_written = std::async(std::launch::async, [&] { return write_json_string_array(p, left_lines); });
    char* end = write_json_string_array(right_at, right_lines);
    p = left_written.get();
    std::copy(BETWEEN_LINE_ARRAYS.begin(), BETWEEN_LINE_ARRAYS.end(), p);
    std::copy(tail.begin(), tail.end(), end);
    return total;
  });
  result = {};
  return json;
}

void register_text_commands(Dispatcher& dispatcher) {
  dispatcher.add({std::string(DIFF_TEXT), Runs::Task, "diff 任务失败", diff_text, Needs::FilesOnly});
  dispatcher.add({std::string(PROBE_TEXT), Runs::Task, "读取失败", probe_text});
}

}  // namespace sidelane::commands
