#include "host/desktop/dialog_requests.h"

#include "commands/command.h"
#include "commands/top_level_args.h"

namespace sidelane::host::desktop {
namespace {

using commands::Json;

constexpr std::string_view START_FOLDER = "startFolder";

// An optional top-level argument: absent and null both give nullopt.
template <class T>
std::expected<std::optional<T>, std::string> optional_arg(std::string_view command, const Json& call,
                                                          std::string_view key,
                                                          std::expected<T, std::string> (*decode)(const Json&)) {
  auto raw = commands::top_level(command, call, key);
  if (!raw) return std::unexpected(std::move(raw.error()));
  if (!*raw || (*raw)->IsNull()) return std::optional<T>();
  auto value = decode(**raw);
  if (!value) return std::unexpected(commands::invalid_args(command, key, value.error()));
  return std::optional<T>(std::move(*value));
}

// An optional text field of a record; the error is the cause.
std::expected<std::string, std::string> optional_field(const commands::RecordReader& record, std::string_view key) {
  const Json* value = record.find(key);
  if (!value || value->IsNull()) return std::string();
  return commands::decode_string(*value);
}

std::expected<FileFilter, std::string> decode_filter(const Json& value) {
  auto record = commands::RecordReader::open(value, "DialogFilter");
  if (!record) return std::unexpected(record.error());
  auto name = record->required_string("name");
  if (!name) return std::unexpected(name.error());
  auto extensions = record->required_string_list("extensions");
  if (!extensions) return std::unexpected(extensions.error());
  return FileFilter{std::move(*name), std::move(*extensions)};
}

std::expected<SaveRequest, std::string> decode_save_options(const Json& value) {
  auto record = commands::RecordReader::open(value, "SaveDialogOptions");
  if (!record) return std::unexpected(record.error());
  SaveRequest request;
  auto title = optional_field(*record, "title");
  if (!title) return std::unexpected(title.error());
  request.title = std::move(*title);
  auto default_path = optional_field(*record, "defaultPath");
  if (!default_path) return std::unexpected(default_path.error());
  request.default_path = std::move(*default_path);
  const Json* filters = record->find("filters");
  if (filters && !filters->IsNull()) {
    if (!filters->IsArray()) return std::unexpected(commands::invalid_type(*filters, "a sequence"));
    for (const Json& item : filters->GetArray()) {
      auto filter = decode_filter(item);
      if (!filter) return std::unexpected(filter.error());
      request.filters.push_back(std::move(*filter));
    }
  }
  return request;
}

}  // namespace

std::expected<PickFileRequest, std::string> decode_pick_file(const Json& call) {
  auto title = commands::required_arg(PICK_FILE, call, "title", commands::decode_string);
  if (!title) return std::unexpected(title.error());
  auto name = optional_arg(PICK_FILE, call, "filterName", commands::decode_string);
  if (!name) return std::unexpected(name.error());
  auto extensions = optional_arg(PICK_FILE, call, "filterExt", commands::decode_string_list);
  if (!extensions) return std::unexpected(extensions.error());
  auto start = optional_arg(PICK_FILE, call, START_FOLDER, commands::decode_string);
  if (!start) return std::unexpected(start.error());
  PickFileRequest request{std::move(*title), std::nullopt, start->value_or("")};
  if (*name && *extensions) request.filter = FileFilter{std::move(**name), std::move(**extensions)};
  return request;
}

std::expected<PickFolderRequest, std::string> decode_pick_folder(const Json& call) {
  auto title = commands::required_arg(PICK_FOLDER, call, "title", commands::decode_string);
  if (!title) return std::unexpected(title.error());
  auto start = optional_arg(PICK_FOLDER, call, START_FOLDER, commands::decode_string);
  if (!start) return std::unexpected(start.error());
  return PickFolderRequest{std::move(*title), start->value_or("")};
}

std::expected<SaveRequest, std::string> decode_save_dialog(const Json& call) {
  auto options = commands::top_level_required(SAVE_DIALOG, call, "options");
  if (!options) return std::unexpected(options.error());
  auto request = decode_save_options(**options);
  if (!request) return std::unexpected(commands::invalid_args(SAVE_DIALOG, "options", request.error()));
  return request;
}

std::string glob_for_extension(std::string_view extension) {
  if (extension.empty() || extension == "*") return "*";
  std::string glob = "*.";
  for (char c : extension) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      glob += c;
      continue;
    }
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
