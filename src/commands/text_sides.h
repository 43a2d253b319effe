// The two sides of a text comparison, each a file or text the caller gives,
// checked and loaded into documents.
//
//   auto args = decode_sides_args(DIFF_TEXTS, call, "DiffTextsArgs");
//   auto docs = load_text_sides(args->left, args->right);
//   if (!docs) return app_error(docs.error());
//   compare_documents(std::move(docs->first), std::move(docs->second), args->options);
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "commands/json_args.h"
#include "diff/ignore_options.h"
#include "failure/failure.h"
#include "text/text_document.h"

namespace sidelane::commands {

// A file, or text given in the call (an edited side, pasted text): a text
// side's path holds the name its summary shows.
struct TextSide {
  std::string path;
  std::optional<std::string> text;
};

// Metadata follows symbolic links, so a link to a file counts as a file.
// The error is the system's error number.
[[nodiscard]] std::expected<bool, int> is_regular_file(const std::string& path);

// {"path": "..."} or {"text": "...", "name": "..."} (name optional, ""
// when absent); the cause when it is neither.
[[nodiscard]] std::expected<TextSide, std::string> decode_text_side(const Json& value);

// The record of the commands over two sides: {"args": {"left": side,
// "right": side, "options"}}, absent or null options meaning the defaults.
struct SidesArgs {
  TextSide left;
  TextSide right;
  diff::IgnoreOptions options;
};

[[nodiscard]] std::expected<SidesArgs, std::string> decode_sides_args(std::string_view command, const Json& call,
                                                                      std::string_view record_name);

// diff_text's pair of paths: an empty path beside a non-empty one stands for
// an empty text (an entry on one side of a folder comparison only, compared
// against nothing). Two empty paths stay paths, which name nothing.
[[nodiscard]] std::pair<TextSide, TextSide> path_sides(std::string left_path, std::string right_path);

// A text side as a document: split by the file loader's line scanner; its
// summary says "UTF-8" without a mark, the size in UTF-8 bytes, the
// line-ending style found in the text and no replacement characters.
[[nodiscard]] text::TextDocument text_side_document(const std::string& name, std::string text);

// The access and is-a-file checks of both files come first, before anything
// is read, then the left side is loaded, then the right one (never read when
// the left fails). The failures are the file loader's and the shell's.
[[nodiscard]] std::expected<std::pair<text::TextDocument, text::TextDocument>, Failure> load_text_sides(
    const TextSide& left, const TextSide& right);

}  // namespace sidelane::commands
