/*
 * Decides once per run whether the program is portable: the executable's path comes from /proc,
 * and its folder becomes the base when the marker sits there.
 */
#include "platform/portable.h"

#include <sys/stat.h>

namespace sidelane::platform {
namespace fs = std::filesystem;

std::optional<fs::path> detect_portable_base(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (folder.empty()) return std::nullopt;
  struct stat st {};
  // lstat examines a link itself, so a link named as the marker fails the check below instead of
  // counting through its target.
  if (::lstat((folder / PORTABLE_MARKER).c_str(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return std::nullopt;
  return folder;
}

std::optional<fs::path> executable_path() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe;
}

const std::optional<fs::path>& portable_base() {
  // A function-local static is initialised exactly once, safely from any thread.
  static const std::optional<fs::path> base = [] {
    auto exe = executable_path();
    return exe ? detect_portable_base(*exe) : std::nullopt;
  }();
  return base;
}

}  // namespace sidelane::platform
