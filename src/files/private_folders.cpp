#include "files/private_folders.h"

#include <sys/stat.h>

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace sidelane::files {

std::error_code create_private_folders(const std::filesystem::path& path) {
  // Walk up to the first folder that exists, then create downwards: each
  // mkdir gets the private mode itself, so no folder is ever open to others
  // for a moment.
  std::vector<std::filesystem::path> missing;
  std::filesystem::path start = path.lexically_normal();
  if (!start.has_filename()) start = start.parent_path();  // "a/b/" is "a/b"
  for (std::filesystem::path p = start; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) break;
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), static_cast<mode_t>(PRIVATE_FOLDER_MODE)) != 0 && errno != EEXIST)
      return {errno, std::generic_category()};
  }
  return {};
}

std::expected<void, std::string> claim_private_folder(const std::filesystem::path& folder) {
  const auto mode = static_cast<mode_t>(PRIVATE_FOLDER_MODE);
  if (::mkdir(folder.c_str(), mode) != 0 && errno != EEXIST)
    return std::unexpected(fmt::format("cannot create {}: {}", folder.string(), std::strerror(errno)));
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::unexpected(fmt::format("{} is not a folder", folder.string()));
  if (st.st_uid != ::geteuid()) return std::unexpected(fmt::format("{} belongs to another user", folder.string()));
  if ((st.st_mode & 0777) != mode && ::chmod(folder.c_str(), mode) != 0)
    return std::unexpected(fmt::format("cannot restrict {}: {}", folder.string(), std::strerror(errno)));
  return {};
}

}  // namespace sidelane::files
