// Creating the program's own folders (configuration, database, logs) so
// that nobody else can list or read them.
//
//   if (auto ec = create_private_folders(dir)) ...;   // existing folders are left as they are
#pragma once

#include <filesystem>
#include <system_error>

namespace sidelane::files {

// Only the owner may enter, list or change a folder made here.
inline constexpr std::filesystem::perms PRIVATE_FOLDER_MODE = std::filesystem::perms::owner_all;

// Creates path and every missing parent with PRIVATE_FOLDER_MODE. Folders
// that already exist keep their mode. The error is the first failure.
[[nodiscard]] std::error_code create_private_folders(const std::filesystem::path& path);

}  // namespace sidelane::files
