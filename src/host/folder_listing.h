// The browser host's folder listing: `sidelane serve` has no native dialogs,
// so its page shows its own picker and lists folders with this command.
//
//   list_folder {"path": "/home/u"} ->
//     {"path":"/home/u","parent":"/home","entries":[{"name":"a","path":"/home/u/a","is_dir":true}, ...]}
//
// An empty path lists the home folder. Folders come first, then files, each
// group in byte order of the name. A name whose bytes are not valid UTF-8
// shows as the folder comparison shows it, each bad sequence as U+FFFD, while
// its path keeps the real bytes (as \udcXX escapes in the reply), so every
// command given that path opens that very entry. "openable" is true for every
// entry: nothing listed is kept from being picked.
//
//   path_kind {"path": "/home/u/a.txt"} -> {"path":"/home/u/a.txt","kind":"file"}
//
// What a typed path names, "folder", "file" or "missing", answered without
// failing, so that the picker can check a path before it lists it.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "failure/failure.h"

namespace sidelane::host {

struct FolderEntry {
  std::string name;  // for showing; U+FFFD in place of bad bytes
  std::string path;  // the real bytes, for acting on
  bool is_dir = false;
  bool openable = true;
};

struct FolderListing {
  std::string path;
  std::optional<std::string> parent;
  std::vector<FolderEntry> entries;
};

[[nodiscard]] std::expected<FolderListing, Failure> list_folder(const std::string& path);

enum class PathKind { Folder, File, Missing };

struct PathCheck {
  std::string path;  // absolute and normalised, as list_folder reports it
  PathKind kind = PathKind::Missing;
};

// Fails only when the path cannot be looked at (no permission to search a
// folder on the way, a path too long).
[[nodiscard]] std::expected<PathCheck, Failure> path_kind(const std::string& path);

// Adds list_folder and path_kind; only the browser host registers it.
void register_serve_commands(commands::Dispatcher& dispatcher);

}  // namespace sidelane::host
