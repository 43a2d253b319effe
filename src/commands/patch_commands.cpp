#include "commands/patch_commands.h"

#include <fmt/format.h>

#include <array>
#include <filesystem>
#include <memory>

#include "commands/json_reply.h"
#include "commands/messages.h"
#include "commands/task_commands.h"
#include "commands/text_sides.h"
#include "diff/compare_documents.h"
#include "diff/unified_patch.h"
#include "encoding/encoding.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view MAKE_PATCH = "make_patch";
constexpr std::string_view ARGS_RECORD = "MakePatchArgs";

struct PatchArgs {
  SidesArgs sides;
  std::size_t context = diff::PATCH_DEFAULT_CONTEXT;
  std::optional<std::string> left_name;
  std::optional<std::string> right_name;
};

std::expected<std::size_t, std::string> decode_context(const Json& value) {
  auto lines = decode_u32(value);
  if (!lines) return std::unexpected(std::move(lines.error()));
  if (*lines > diff::PATCH_MAX_CONTEXT)
    return std::unexpected(fmt::format("invalid value: {}, expected 0 to {} lines of context", describe_json(value),
                                       diff::PATCH_MAX_CONTEXT));
  return *lines;
}

std::expected<PatchArgs, std::string> decode_patch_args(const Json& call) {
  auto sides = decode_sides_args(MAKE_PATCH, call, ARGS_RECORD);
  if (!sides) return std::unexpected(std::move(sides.error()));
  auto record = ArgsRecord::open(MAKE_PATCH, call, ARGS_RECORD);
  if (!record) return std::unexpected(std::move(record.error()));
  auto context = record->nullable("context", decode_context);
  if (!context) return std::unexpected(std::move(context.error()));
  auto left_name = record->nullable("left_name", decode_string);
  if (!left_name) return std::unexpected(std::move(left_name.error()));
  auto right_name = record->nullable("right_name", decode_string);
  if (!right_name) return std::unexpected(std::move(right_name.error()));
  return PatchArgs{std::move(*sides), context->value_or(diff::PATCH_DEFAULT_CONTEXT), std::move(*left_name),
                   std::move(*right_name)};
}

// The name a header shows unless the caller gives one: a file's own name
// without its folder, a text's name.
std::string default_name(const TextSide& side) {
  std::string name = side.text ? side.path : std::filesystem::path(side.path).filename().string();
  return name.empty() ? std::string("untitled") : name;
}

// A side's lines as written: each with its own terminator, the first with
// the UTF-8 mark when the file has one. Views into the loaded text, which
// source keeps alive.
struct WrittenLines {
  text::LineList source;
  std::string first_with_mark;
  memory::HugeVector<std::string_view> lines;
  // A line ends in a CR alone, which patch tools do not take for a line end.
  bool lone_cr = false;
};

std::shared_ptr<const WrittenLines> written_lines(text::TextDocument doc) {
  auto out = std::make_shared<WrittenLines>();
  out->source = std::move(doc.lines);
  const auto lines = out->source.views();
  out->lines.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The lines lie in one buffer in order, only their terminators between
    // them; the last one's terminator is the document's final line end.
    const char* end = i + 1 < lines.size() ? lines[i + 1].data()
                                           : lines[i].data() + lines[i].size() + doc.final_line_end.size();
    const std::string_view line(lines[i].data(), static_cast<std::size_t>(end - lines[i].data()));
    out->lines.push_back(line);
    out->lone_cr = out->lone_cr || line.ends_with('\r');
  }
  if (doc.info.had_bom && doc.info.encoding == encoding::LABEL_UTF8_BOM && !lines.empty()) {
    out->first_with_mark = std::string(encoding::UTF8_MARK) + std::string(out->lines[0]);
    out->lines[0] = out->first_with_mark;
  }
  return out;
}

// Whether the patch turns the left side's bytes into the right side's: both
// compared with their line ends and marks, UTF-8 as written, nothing
// replaced in decoding, every line end one that patch tools see.
bool reproduces_right(const text::TextDocumentInfo& info, const WrittenLines& lines) {
  const bool utf8 = info.encoding == encoding::LABEL_UTF8 || info.encoding == encoding::LABEL_UTF8_BOM;
  // A mark with no line to carry it cannot be written.
  return utf8 && info.replacement_chars == 0 && !lines.lone_cr && !(info.had_bom && info.line_count == 0);
}

// A loaded side for the comparison: the lines as written when line ends
// and marks count, else the lines as loaded; both kept alive by written.
text::TextDocument compared_side(const std::shared_ptr<const WrittenLines>& written, text::TextDocumentInfo info,
                                 bool as_written) {
  const auto views = as_written ? std::span<const std::string_view>(written->lines) : written->source.views();
  return {text::LineList(written, memory::HugeVector<std::string_view>(views.begin(), views.end())), std::move(info)};
}

// {"args": {"left": side, "right": side, "options", "context", "left_name",
// "right_name"}} -> {"patch": text, "exact": bool}. Without ignore options the
// patch compares lines with their line ends, so a change of line end alone
// is a change; with them the hunks are the comparison's, and the patch
// need not give the right side exactly ("exact" says which).
CommandOutcome make_patch(const Json& call) {
  auto args = decode_patch_args(call);
  if (!args) return plain_error(args.error());
  auto task = start_task(MAKE_PATCH, call);
  if (!task) return task.error();
  const SidesArgs& sides = args->sides;
  tasks::begin_phase(task->progress(), "read");
  auto docs = load_text_sides(sides.left, sides.right);
  if (!docs) return app_error(docs.error());
  if (auto cancelled = cancelled_outcome(*task)) return *cancelled;
  tasks::begin_phase(task->progress(), "diff");

  const std::array infos{docs->first.info, docs->second.info};
  auto left = written_lines(std::move(docs->first));
  auto right = written_lines(std::move(docs->second));
  const bool as_written = !sides.options.active();
  auto compared = diff::compare_documents(compared_side(left, infos[0], as_written),
                                          compared_side(right, infos[1], as_written), sides.options);
  if (!compared) return app_error(compared.error());
  if (auto cancelled = cancelled_outcome(*task)) return *cancelled;

  const std::string patch =
      diff::unified_patch({args->left_name.value_or(default_name(sides.left)), left->lines},
                          {args->right_name.value_or(default_name(sides.right)), right->lines}, compared->hunks,
                          args->context);
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "patch");
  write_string(w, patch);
  write_key(w, "exact");
  w.Bool(as_written && reproduces_right(infos[0], *left) && reproduces_right(infos[1], *right));
  w.EndObject();
  return reply_json(take_json(buffer));
}

}  // namespace

void register_patch_commands(Dispatcher& dispatcher) {
  dispatcher.add({std::string(MAKE_PATCH), Runs::Task, DIFF_TEXT_FAILED, make_patch, Needs::FilesOnly});
}

}  // namespace sidelane::commands
