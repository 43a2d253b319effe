// Creating the program's own folders (configuration, database, logs) so
// that nobody else can list or read them.
//
//   if (auto ec = create_private_folders(dir)) ...;   // existing folders are left as they are
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace sidelane::files {

// Only the owner may enter, list or change a folder made here.
inline constexpr std::filesystem::perms PRIVATE_FOLDER_MODE = std::filesystem::perms::owner_all;

// Creates path and every missing parent with PRIVATE_FOLDER_MODE. Folders
// that already exist keep their mode. The error is the first failure.
[[nodiscard]] std::error_code create_private_folders(const std::filesystem::path& path);

// Makes folder (its parent must exist) or takes the one already there, only
// when it is a real folder, not a link, of this user, and narrows its mode to
// PRIVATE_FOLDER_MODE. For a folder where another user could have put one
// first (a shared temporary folder). The error names the folder and why.
[[nodiscard]] std::expected<void, std::string> claim_private_folder(const std::filesystem::path& folder);

}  // namespace sidelane::files
