/*
 * Turns a command's JSON arguments into the requests the native file dialogs take, and builds
 * case-blind glob patterns for extensions. Each decoder reads its fields in order and returns at
 * the first bad one as a plain-text message, so a call with several bad fields reports only the
 * earliest.
 */
#include "host/desktop/dialog_requests.h"

#include "commands/json_args.h"

namespace sidelane::host::desktop {
namespace {

using commands::Json;

constexpr std::string_view START_FOLDER = "startFolder";

using commands::decode_string;

// A filter record needs both name and extensions. Either one missing or of the wrong type fails
// the whole record, and with it the save options that contain it.
std::expected<FileFilter, std::string> decode_filter(const Json& value) {
  auto record = commands::RecordReader::open(value, "DialogFilter");
  if (!record) return std::unexpected(record.error());
  auto name = record->required("name", decode_string);
  if (!name) return std::unexpected(name.error());
  auto extensions = record->required("extensions", commands::decode_string_list);
  if (!extensions) return std::unexpected(extensions.error());
  return FileFilter{std::move(*name), std::move(*extensions)};
}

// Each key may be null: a null title or defaultPath becomes the empty string, and null filters
// leave the list empty. Only a wrongly typed value fails the options.
std::expected<SaveRequest, std::string> decode_save_options(const Json& value) {
  auto record = commands::RecordReader::open(value, "SaveDialogOptions");
  if (!record) return std::unexpected(record.error());
  SaveRequest request;
  auto title = record->nullable("title", decode_string);
  if (!title) return std::unexpected(title.error());
  request.title = std::move(*title).value_or("");
  auto default_path = record->nullable("defaultPath", decode_string);
  if (!default_path) return std::unexpected(default_path.error());
  request.default_path = std::move(*default_path).value_or("");
  auto filters = record->nullable("filters", [](const Json& value) { return commands::decode_list(value, decode_filter); });
  if (!filters) return std::unexpected(filters.error());
  // The outer expected holds an optional that is empty when filters was null, which keeps
  // request.filters at its empty default.
  if (*filters) request.filters = std::move(**filters);
  return request;
}

}  // namespace

std::expected<PickFileRequest, std::string> decode_pick_file(const Json& call) {
  auto title = commands::required_arg(PICK_FILE, call, "title", decode_string);
  if (!title) return std::unexpected(title.error());
  auto name = commands::optional_arg(PICK_FILE, call, "filterName", decode_string);
  if (!name) return std::unexpected(name.error());
  auto extensions = commands::optional_arg(PICK_FILE, call, "filterExt", commands::decode_string_list);
  if (!extensions) return std::unexpected(extensions.error());
  auto start = commands::optional_arg(PICK_FILE, call, START_FOLDER, decode_string);
  if (!start) return std::unexpected(start.error());
  // The filter starts empty, and a missing start folder becomes the empty string, which the dialog
  // side reads as its own choice.
  PickFileRequest request{std::move(*title), std::nullopt, start->value_or("")};
  // Only both parts together make a filter. A name without extensions, or extensions without a
  // name, is dropped without an error.
  if (*name && *extensions) request.filter = FileFilter{std::move(**name), std::move(**extensions)};
  return request;
}

std::expected<PickFolderRequest, std::string> decode_pick_folder(const Json& call) {
  auto title = commands::required_arg(PICK_FOLDER, call, "title", decode_string);
  if (!title) return std::unexpected(title.error());
  auto start = commands::optional_arg(PICK_FOLDER, call, START_FOLDER, decode_string);
  if (!start) return std::unexpected(start.error());
  return PickFolderRequest{std::move(*title), start->value_or("")};
}

std::expected<SaveRequest, std::string> decode_save_dialog(const Json& call) {
  return commands::required_arg(SAVE_DIALOG, call, "options", decode_save_options);
}

std::string glob_for_extension(std::string_view extension) {
  if (extension.empty() || extension == "*") return "*";
  std::string glob = "*.";
  for (char c : extension) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // Dots, digits and other bytes are copied unchanged: "tar.gz" -> "*.[tT][aA][rR].[gG][zZ]".
    if (!letter) {
      glob += c;
      continue;
    }
    // ASCII letters differ only in bit 0x20, so setting it gives the lower case and clearing it
    // the upper, whichever case c came in: 'T' -> 't', then 'T'.
    const char lower = static_cast<char>(c | 0x20);
    const char upper = static_cast<char>(lower & ~0x20);
    glob += '[';
    glob += lower;
    glob += upper;
    glob += ']';
  }
  return glob;
}

}  // namespace sidelane::host::desktop
