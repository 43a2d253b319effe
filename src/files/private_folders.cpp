#include "files/private_folders.h"

#include <sys/stat.h>

#include <cerrno>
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

}  // namespace sidelane::files
