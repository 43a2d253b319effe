// Building small directory trees with exact contents and modification times.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sidelane::test_support {

// A fixed time for files whose time does not matter: 2024-01-02 03:04:05.678 UTC.
inline constexpr std::int64_t BASE_MS = 1704164645678;

inline void set_mtime(const std::string& path, std::int64_t ms) {
  timespec times[2];
  times[0].tv_sec = ms / 1000;
  times[0].tv_nsec = (ms % 1000) * 1000000;
  times[1] = times[0];
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("utimensat failed: " + path);
}

// Writes root/rel with the bytes and the time; parent folders are created.
inline std::string put_file(const std::filesystem::path& root, const std::string& rel, std::string_view bytes,
                            std::int64_t mtime_ms = BASE_MS) {
  const std::string path = (root / rel).string();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
  }
  set_mtime(path, mtime_ms);
  return path;
}

inline std::string put_dir(const std::filesystem::path& root, const std::string& rel,
                           std::int64_t mtime_ms = BASE_MS) {
  const std::string path = (root / rel).string();
  std::filesystem::create_directories(path);
  set_mtime(path, mtime_ms);
  return path;
}

}  // namespace sidelane::test_support
