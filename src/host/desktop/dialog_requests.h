// What the interface asks of the native file dialogs, decoded from a
// command's arguments with the shell's messages, and the glob patterns the
// dialogs filter with. No GTK here.
//
//   auto request = decode_pick_file(call);     // error: the plain-string message
//   for (auto& ext : request->filter->extensions) add_pattern(glob_for_extension(ext));
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/json_args.h"

namespace sidelane::host::desktop {

inline constexpr std::string_view PICK_FILE = "pick_file";
inline constexpr std::string_view PICK_FOLDER = "pick_folder";
// The interface calls the save dialog under the shell plug-in's name.
inline constexpr std::string_view SAVE_DIALOG = "plugin:dialog|save";

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" is every file
};

struct PickFileRequest {
  std::string title;
  // Present only when both filterName and filterExt are given (not null).
  std::optional<FileFilter> filter;
  // The folder the dialog opens in; empty: the dialog's own choice.
  std::string start_folder;
};

struct PickFolderRequest {
  std::string title;
  std::string start_folder;
};

struct SaveRequest {
  std::string title;         // empty: the dialog's own title
  std::string default_path;  // a proposed name, or a path with its folder
  std::vector<FileFilter> filters;
};

// `title` (text), `filterName`, `filterExt` and `startFolder` (optional; null
// counts as absent).
[[nodiscard]] std::expected<PickFileRequest, std::string> decode_pick_file(const commands::Json& call);
// `title` (text), `startFolder` (optional text).
[[nodiscard]] std::expected<PickFolderRequest, std::string> decode_pick_folder(const commands::Json& call);
// `options`: {title?, defaultPath?, filters?: [{name, extensions}]}; unknown
// keys are ignored.
[[nodiscard]] std::expected<SaveRequest, std::string> decode_save_dialog(const commands::Json& call);

// A case-blind glob for one extension, since file systems here are case
// sensitive but people write .TXT and .txt alike: "txt" -> "*.[tT][xX][tT]";
// "*" (or empty) -> "*".
[[nodiscard]] std::string glob_for_extension(std::string_view extension);

}  // namespace sidelane::host::desktop
