#include "commands/text_commands.h"

#include <cstring>
#include <future>
#include <optional>
#include <span>

#include "commands/ignore_options_json.h"
#include "commands/json_args.h"
#include "commands/json_lines.h"
#include "commands/messages.h"
#include "commands/task_commands.h"
#include "commands/text_sides.h"
#include "bigfile/byte_range.h"
#include "encoding/encoding.h"
#include "text/text_document.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view DIFF_TEXT = "diff_text";
constexpr std::string_view PROBE_TEXT = "probe_text";
constexpr std::string_view LOOKS_BINARY = "looks_binary";

constexpr std::string_view DIFF_TEXTS = "diff_texts";

// Asks for inline pairs of similar lines in blocks with different line
// counts; absent or null is off, which keeps the reply as it always was.
constexpr std::string_view PAIR_SIMILAR_LINES = "pair_similar_lines";

std::string_view pairing_name(diff::InlinePairing pairing) {
  switch (pairing) {
    case diff::InlinePairing::Position: return "position";
    case diff::InlinePairing::Similarity: return "similarity";
    case diff::InlinePairing::None: break;
  }
  return "none";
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
void write_hunk(Writer& w, const diff::Hunk& h, const diff::DetailOptions& detail) {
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
  if (detail.pair_similar_lines) {
    write_key(w, "pairing");
    write_string(w, pairing_name(h.pairing));
  }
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
  if (!regular) return app_error(text::unreadable(*path, std::strerror(regular.error())));
  if (!*regular) return app_error(not_a_file(*path));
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

// Whether a file's content is what the text loader refuses as binary, read
// from its first bytes only, so that a view showing a large file's lines
// can offer the byte comparison instead.
CommandOutcome looks_binary(const Json& call) {
  auto path = required_arg(LOOKS_BINARY, call, "path", decode_string);
  if (!path) return plain_error(path.error());
  auto head = bigfile::read_byte_range(*path, 0, text::BINARY_CHECK_BYTES);
  if (!head) return app_error(head.error());
  return reply_json(text::looks_binary(head->bytes) ? "true" : "false");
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

// The reply of diff_text into out, with put_lines(out, lines) putting each
// of its two line arrays, nearly the whole reply, into out itself.
template <class Out, class PutLines>
void write_diff_text_reply(Out& out, const diff::DiffTextResult& result, PutLines put_lines) {
  WriterTo<Out> w(out);
  w.StartObject();
  write_key(w, "left");
  write_document_info(w, result.left);
  write_key(w, "right");
  write_document_info(w, result.right);
  write_raw_member(w, "left_lines", rapidjson::kArrayType, [&] { put_lines(out, result.left_lines.views()); });
  write_raw_member(w, "right_lines", rapidjson::kArrayType, [&] { put_lines(out, result.right_lines.views()); });
  write_key(w, "hunks");
  w.StartArray();
  for (const auto& h : result.hunks) write_hunk(w, h, result.detail);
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
}

// The reply's text around its line arrays: before the left one, between
// them, after the right one.
struct ReplyFrame {
  std::string parts[3];
  int at = 0;
  void put(char c) { parts[at].push_back(c); }
  void next_part() { ++at; }
};

// The reply of diff_text, written in pieces or collected whole.
class DiffTextReply final : public ReplyBody {
 public:
  explicit DiffTextReply(diff::DiffTextResult result) : m_result(std::move(result)) {}

  void write(ReplyBuffer& out) override {
    write_diff_text_reply(out, m_result, [](ReplyBuffer& to, std::span<const std::string_view> lines) {
      write_json_string_array(to, lines);
    });
    m_result = {};
  }

  std::string collect() override { return diff_text_result_json(std::move(m_result)); }

 private:
  diff::DiffTextResult m_result;
};

// Loads the two sides and compares them: the body of diff_text and of
// diff_texts. The comparison itself is not interrupted: a cancel is seen
// between the reading, the comparison and the reply.
CommandOutcome compare_sides(const TaskLease& task, const TextSide& left, const TextSide& right,
                             const diff::IgnoreOptions& options, const diff::DetailOptions& detail) {
  tasks::begin_phase(task.progress(), "read");
  auto docs = load_text_sides(left, right);
  if (!docs) return app_error(docs.error());
  if (auto cancelled = cancelled_outcome(task)) return *cancelled;
  tasks::begin_phase(task.progress(), "diff");

  // The worker's deep stack holds the anchor recursion of long inputs.
  auto compared = diff::compare_documents(std::move(docs->first), std::move(docs->second), options, detail);
  if (!compared) return app_error(compared.error());
  if (auto cancelled = cancelled_outcome(task)) return *cancelled;
  return reply_body(std::make_shared<DiffTextReply>(std::move(*compared)));
}

std::expected<diff::DetailOptions, std::string> decode_detail(std::string_view command, const Json& call) {
  auto record = ArgsRecord::open(command, call, "DiffTextArgs");
  if (!record) return std::unexpected(std::move(record.error()));
  auto pair = record->nullable(PAIR_SIMILAR_LINES, decode_bool);
  if (!pair) return std::unexpected(std::move(pair.error()));
  return diff::DetailOptions{pair->value_or(false)};
}

CommandOutcome diff_text(const Json& call) {
  auto args = decode_pair_args<diff::IgnoreOptions>(DIFF_TEXT, call, "DiffTextArgs", decode_ignore_options);
  if (!args) return plain_error(args.error());
  auto detail = decode_detail(DIFF_TEXT, call);
  if (!detail) return plain_error(detail.error());
  auto task = start_task(DIFF_TEXT, call);
  if (!task) return task.error();
  auto [left, right] = path_sides(std::move(args->left_path), std::move(args->right_path));
  return compare_sides(*task, left, right, args->options, *detail);
}

// diff_text with each side a file or the text itself (an edited side, pasted
// text): {"args": {"left": side, "right": side, "options", "pair_similar_lines"}}.
CommandOutcome diff_texts(const Json& call) {
  auto args = decode_sides_args(DIFF_TEXTS, call, "DiffTextsArgs");
  if (!args) return plain_error(args.error());
  auto detail = decode_detail(DIFF_TEXTS, call);
  if (!detail) return plain_error(detail.error());
  auto task = start_task(DIFF_TEXTS, call);
  if (!task) return task.error();
  return compare_sides(*task, args->left, args->right, args->options, *detail);
}

}  // namespace

std::string diff_text_result_json(diff::DiffTextResult&& result) {
  ReplyFrame frame;
  write_diff_text_reply(frame, result, [](ReplyFrame& to, auto) { to.next_part(); });
  const std::string& head = frame.parts[0];
  const std::string& between = frame.parts[1];
  const std::string& tail = frame.parts[2];

  // The two line arrays are nearly the whole reply. Their exact sizes are
  // measured first, then both are written on two threads straight into one
  // buffer: no intermediate copies of whole files.
  const auto left_lines = result.left_lines.views();
  const auto right_lines = result.right_lines.views();
  auto left_size = std::async(std::launch::async, [&] { return json_string_array_size(left_lines); });
  const std::size_t right_size = json_string_array_size(right_lines);
  const std::size_t left_bytes = left_size.get();
  const std::size_t total = head.size() + left_bytes + between.size() + right_size + tail.size();

  std::string json;
  json.resize_and_overwrite(total, [&](char* out, std::size_t) {
    char* p = std::copy(head.begin(), head.end(), out);
    char* right_at = p + left_bytes + between.size();
    auto left_written = std::async(std::launch::async, [&] { return write_json_string_array(p, left_lines); });
    char* end = write_json_string_array(right_at, right_lines);
    p = left_written.get();
    std::copy(between.begin(), between.end(), p);
    std::copy(tail.begin(), tail.end(), end);
    return total;
  });
  result = {};
  return json;
}

void register_text_commands(Dispatcher& dispatcher) {
  dispatcher.add({std::string(DIFF_TEXT), Runs::Task, DIFF_TEXT_FAILED, diff_text, Needs::FilesOnly});
  dispatcher.add({std::string(DIFF_TEXTS), Runs::Task, DIFF_TEXT_FAILED, diff_texts, Needs::FilesOnly});
  dispatcher.add({std::string(PROBE_TEXT), Runs::Task, PROBE_TEXT_FAILED, probe_text});
  dispatcher.add({std::string(LOOKS_BINARY), Runs::Task, PROBE_TEXT_FAILED, looks_binary});
}

}  // namespace sidelane::commands
