// The browser host's folder listing: `sidelane serve` has no native dialogs,
// so its page shows its own picker and lists folders with this command.
//
//   list_folder {"path": "/home/u"} ->
//     {"path":"/home/u","parent":"/home","entries":[{"name":"a","path":"/home/u/a","is_dir":true}, ...]}
//
// An empty path lists the home folder. Folders come first, then files, each
// group in byte order of the name.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "commands/dispatch.h"

namespace sidelane::host {

struct FolderEntry {
  std::string name;
  std::string path;
  bool is_dir = false;
};

struct FolderListing {
  std::string path;
  std::optional<std::string> parent;
  std::vector<FolderEntry> entries;
};

[[nodiscard]] std::expected<FolderListing, std::string> list_folder(const std::string& path);

// Adds list_folder; only the browser host registers it.
void register_serve_commands(commands::Dispatcher& dispatcher);

}  // namespace sidelane::host
