#include "config/config_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/config_json.h"
#include "files/file_replace.h"
#include "files/private_folders.h"
#include "files/regular_file.h"

namespace sidelane::config {
namespace fs = std::filesystem;
namespace {

// Bytes read per system call while loading the file.
constexpr std::size_t READ_CHUNK = 64 * 1024;

// Well-formed UTF-8: no stray continuation bytes, overlong forms,
// surrogates or code points above U+10FFFF.
bool is_utf8(std::string_view s) {
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  while (i < s.size()) {
    const unsigned char c = byte(i);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (i + len > s.size()) return false;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return false;
    i += len;
  }
  return true;
}

// Only a regular file is read: a pipe or a device in its place would hang
// or never end the start-up.
std::optional<std::string> read_file(const fs::path& path) {
  struct stat st {};
  const auto opened = files::open_regular_file(AT_FDCWD, path.c_str(), files::FollowLinks::Yes, st);
  if (!opened) return std::nullopt;
  const int fd = *opened;
  std::string text;
  char buffer[READ_CHUNK];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

}  // namespace

ConfigFolderLock::ConfigFolderLock(const fs::path& dir) {
  (void)files::create_private_folders(dir);
  m_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_fd < 0) return;
  while (::flock(m_fd, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    // A file system without flock: go on unlocked rather than not at all.
    ::close(m_fd);
    m_fd = -1;
    return;
  }
}

ConfigFolderLock::~ConfigFolderLock() {
  if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

std::optional<std::string> read_config_text(const fs::path& dir) {
  auto text = read_file(dir / CONFIG_FILE);
  if (!text || !is_utf8(*text)) return std::nullopt;
  return text;
}

LoadedConfig load_config_file(const fs::path& dir) {
  (void)files::create_private_folders(dir);
  auto text = read_config_text(dir);
  if (!text) return {};
  auto parsed = parse_config(*text);
  if (!parsed) {
    // A failed move leaves the file where it is: the defaults are used either way.
    const fs::path backup = dir / CONFIG_BACKUP_FILE;
    if (std::rename((dir / CONFIG_FILE).c_str(), backup.c_str()) != 0)
      return {.damaged = DamagedConfig{dir / CONFIG_FILE, std::strerror(errno)}};
    return {.damaged = DamagedConfig{backup, {}}};
  }
  return {std::move(*parsed), std::move(text), std::nullopt};
}

std::expected<void, std::string> check_folder_writable(const fs::path& dir) {
  if (const std::error_code ec = files::create_private_folders(dir)) return std::unexpected(ec.message());
  std::string probe = (dir / ".write-probe-XXXXXX").string();
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  ::close(fd);
  ::unlink(probe.c_str());
  return {};
}

std::expected<void, std::string> save_config_file(const fs::path& dir, std::string_view text) {
  (void)files::create_private_folders(dir);
  // On disk before it replaces config.json, so a crash leaves the old file
  // or the new one, never an empty or partial config.json.
  auto out = files::FileReplacement::begin((dir / CONFIG_FILE).string());
  if (!out) return std::unexpected(std::move(out.error()));
  if (auto written = out->write(text); !written) return written;
  return out->commit();
}

}  // namespace sidelane::config
