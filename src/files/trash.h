// Moving a file or folder into the desktop's trash, the freedesktop way:
// the item is renamed into Trash/files and Trash/info gets a .trashinfo
// record of where it came from and when, so a file manager can put it back.
//
//   auto trashed = move_to_trash("/data/left", "old/notes.txt", home_trash_dir());
//   if (!trashed) report(trashed.error());   // the item is where it was
//
// Only the home trash is used: an item on another filesystem than the trash
// is refused (cannot_write) rather than copied and removed. Nothing is ever
// unlinked.
#pragma once

#include <expected>
#include <string>

#include "failure/failure.h"

namespace sidelane::files {

// $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when XDG_DATA_HOME is unset
// or not absolute.
[[nodiscard]] std::string home_trash_dir();

// Moves root/rel into the trash at trash_dir (files/ and info/ made as
// needed, private to the user). rel is reached beneath root without
// following any link; a link itself is trashed, not what it leads to. A name
// already in the trash gets ".2", ".3", ... before its extension-less end.
// Returns the item's name in the trash. Failures: not_found, cannot_write
// (path, cause).
[[nodiscard]] std::expected<std::string, Failure> move_to_trash(const std::string& root, const std::string& rel,
                                                               const std::string& trash_dir);

}  // namespace sidelane::files
