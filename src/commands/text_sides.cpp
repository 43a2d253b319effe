#include "commands/text_sides.h"

#include <sys/stat.h>

#include <cerrno>
#include <future>

#include "commands/ignore_options_json.h"
#include "commands/messages.h"
#include "encoding/encoding.h"

namespace sidelane::commands {
std::expected<bool, int> is_regular_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
  return S_ISREG(st.st_mode);
}

namespace {

std::expected<bool, int> check_side(const TextSide& side) {
  return side.text ? std::expected<bool, int>(true) : is_regular_file(side.path);
}

std::expected<void, Failure> check_sides(const TextSide& left, const TextSide& right) {
  auto l = check_side(left);
  if (!l) return std::unexpected(inaccessible(Side::Left, left.path, l.error()));
  auto r = check_side(right);
  if (!r) return std::unexpected(inaccessible(Side::Right, right.path, r.error()));
  if (!*l) return std::unexpected(side_not_a_file(Side::Left, left.path));
  if (!*r) return std::unexpected(side_not_a_file(Side::Right, right.path));
  return {};
}

}  // namespace

std::expected<TextSide, std::string> decode_text_side(const Json& value) {
  auto record = RecordReader::open(value, "TextSide");
  if (!record) return std::unexpected(std::move(record.error()));
  auto path = record->optional("path", decode_string);
  if (!path) return std::unexpected(std::move(path.error()));
  // The text as sent: a path's escaped bytes (json/byte_strings.h) are not
  // taken back in it.
  auto text = record->optional("text", decode_string_view);
  if (!text) return std::unexpected(std::move(text.error()));
  if (path->has_value() == text->has_value()) return std::unexpected("expected either `path` or `text`");
  if (*path) return TextSide{std::move(**path), std::nullopt};
  auto name = record->optional("name", decode_string);
  if (!name) return std::unexpected(std::move(name.error()));
  return TextSide{std::move(*name).value_or(""), std::string(**text)};
}

std::expected<SidesArgs, std::string> decode_sides_args(std::string_view command, const Json& call,
                                                       std::string_view record_name) {
  auto record = ArgsRecord::open(command, call, record_name);
  if (!record) return std::unexpected(std::move(record.error()));
  auto left = record->required("left", decode_text_side);
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = record->required("right", decode_text_side);
  if (!right) return std::unexpected(std::move(right.error()));
  auto options = record->nullable("options", decode_ignore_options);
  if (!options) return std::unexpected(std::move(options.error()));
  return SidesArgs{std::move(*left), std::move(*right), std::move(*options).value_or(diff::IgnoreOptions{})};
}

std::pair<TextSide, TextSide> path_sides(std::string left_path, std::string right_path) {
  const bool one_empty = left_path.empty() != right_path.empty();
  auto side = [&](std::string path) {
    return one_empty && path.empty() ? TextSide{"", std::string()} : TextSide{std::move(path), std::nullopt};
  };
  return {side(std::move(left_path)), side(std::move(right_path))};
}

text::TextDocument text_side_document(const std::string& name, std::string text) {
  const std::uint64_t size = text.size();
  const std::size_t end_bytes = text::final_line_end(text).size();
  text::SplitText split = text::split_lines(std::move(text));
  text::TextDocument doc;
  doc.info = {name, size, "UTF-8", false, split.lines.size(), std::string(text::classify_eol(split.counts)), 0};
  // A final terminator follows the last line at once; the view is taken in
  // the buffer the lines live in, not in the string that was moved there.
  if (end_bytes > 0) {
    const std::string_view last = split.lines[split.lines.size() - 1];
    doc.final_line_end = {last.data() + last.size(), end_bytes};
  }
  doc.lines = std::move(split.lines);
  return doc;
}

std::expected<std::pair<text::TextDocument, text::TextDocument>, Failure> load_text_sides(const TextSide& left,
                                                                                          const TextSide& right) {
  if (auto checked = check_sides(left, right); !checked) return std::unexpected(checked.error());
  auto read = [](const TextSide& side) -> std::expected<text::FileBytes, Failure> {
    if (side.text) return text::FileBytes::from_string({});
    return text::read_text_bytes(side.path);
  };
  auto decode = [](const TextSide& side, text::FileBytes bytes) -> std::expected<text::TextDocument, Failure> {
    if (side.text) return text_side_document(side.path, *side.text);
    return text::decode_text_document(side.path, std::move(bytes));
  };

  // Once the left file is read and known to be text its loading can no
  // longer fail (short of the file shrinking under the read), so the right
  // file is loaded while the left one is cut into lines. The right file is
  // still never read when the left one fails. Each file's ENCDBG lines are
  // written together, the left file's first.
  auto left_bytes = read(left);
  if (!left_bytes) return std::unexpected(std::move(left_bytes.error()));
  auto right_load = std::async(std::launch::async, [&] {
    encoding::HeldDebugLines held;
    auto bytes = read(right);
    auto doc = bytes ? decode(right, std::move(*bytes))
                     : std::expected<text::TextDocument, Failure>(std::unexpected(std::move(bytes.error())));
    return std::pair{std::move(doc), held.take()};
  });
  auto left_doc = decode(left, std::move(*left_bytes));
  auto [right_doc, right_debug] = right_load.get();
  encoding::write_debug_lines(right_debug);
  if (!left_doc) return std::unexpected(std::move(left_doc.error()));
  if (!right_doc) return std::unexpected(std::move(right_doc.error()));
  return std::pair{std::move(*left_doc), std::move(*right_doc)};
}

}  // namespace sidelane::commands
