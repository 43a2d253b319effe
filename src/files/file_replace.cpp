#include "files/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

namespace sidelane::files {
namespace {

// The same bound the kernel puts on following links in one path lookup.
constexpr int MAX_LINK_HOPS = 40;
// Attempts at a free temporary name before giving up; clashes of 64 random
// bits only happen when something else is very wrong.
constexpr int MAX_TEMP_ATTEMPTS = 16;
// Bytes of the target's name kept in the temporary name, so that it stays
// under the 255-byte limit of a file name.
constexpr std::size_t TEMP_NAME_KEEP = 200;
// Permissions of a new file before the umask, as open() would create it.
constexpr mode_t NEW_FILE_MODE = 0666;
// The temporary file's mode until the target's own bits are copied onto it.
constexpr mode_t PRIVATE_MODE = 0600;
// The permission bits carried over from an existing target.
constexpr mode_t PERMISSION_BITS = 07777;

std::string system_error(int err) { return std::strerror(err); }

// Follows symbolic links from path to the file they lead to. A chain that
// ends at a missing name yields that name: saving creates it, as writing
// through a dangling link would.
std::expected<std::string, std::string> resolve_links(const std::string& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      if (errno == ENOENT) return current.string();
      return std::unexpected(system_error(errno));
    }
    if (!S_ISLNK(st.st_mode)) return current.string();
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(current, ec);
    if (ec) return std::unexpected(ec.message());
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return std::unexpected(system_error(ELOOP));
}

std::string random_suffix() {
  std::random_device device;
  const std::uint64_t bits = (static_cast<std::uint64_t>(device()) << 32) | device();
  constexpr std::array<char, 16> HEX = {'0', '1', '2', '3', '4', '5', '6', '7',
                                        '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  std::string out(16, '0');
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = HEX[(bits >> (4 * i)) & 0xF];
  return out;
}

// A hidden name beside the target: ".{name}.{random}.tmp".
std::string temp_name_for(const std::filesystem::path& target) {
  std::string name = target.filename().string().substr(0, TEMP_NAME_KEEP);
  return (target.parent_path() / ("." + name + "." + random_suffix() + ".tmp")).string();
}

}  // namespace

std::expected<FileReplacement, std::string> FileReplacement::begin(const std::string& path) {
  auto resolved = resolve_links(path);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  const std::filesystem::path target = *resolved;

  struct stat st {};
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return std::unexpected(system_error(errno));
  if (exists) {
    if (S_ISDIR(st.st_mode)) return std::unexpected(system_error(EISDIR));
    // Renaming needs only the folder's permission; a file the user may not
    // write must stay unwritable, as it would for writing in place.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return std::unexpected(system_error(errno));
  }

  for (int attempt = 0; attempt < MAX_TEMP_ATTEMPTS; ++attempt) {
    std::string temp = temp_name_for(target);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? PRIVATE_MODE : NEW_FILE_MODE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(system_error(errno));
    }
    FileReplacement out(target.string(), std::move(temp), fd);
    if (exists && ::fchmod(fd, st.st_mode & PERMISSION_BITS) != 0) return std::unexpected(system_error(errno));
    return out;
  }
  return std::unexpected(system_error(EEXIST));
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : m_target(std::move(other.m_target)), m_temp(std::move(other.m_temp)), m_fd(other.m_fd) {
  other.m_temp.clear();
  other.m_fd = -1;
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::discard() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  m_temp.clear();
}

std::expected<void, std::string> FileReplacement::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      discard();
      return std::unexpected(system_error(err));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> FileReplacement::commit() {
  // The data must be on disk before the rename makes it the target: a crash
  // between the two must not leave an empty file under the target's name.
  if (::fsync(m_fd) != 0) {
    const int err = errno;
    discard();
    return std::unexpected(system_error(err));
  }
  const int fd = m_fd;
  m_fd = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    discard();
    return std::unexpected(system_error(err));
  }
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    const int err = errno;
    discard();
    return std::unexpected(system_error(err));
  }
  m_temp.clear();
  // Makes the rename itself durable. The new content is already in place,
  // so a folder that cannot be synced does not make the save a failure.
  std::filesystem::path folder = std::filesystem::path(m_target).parent_path();
  if (folder.empty()) folder = ".";
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace sidelane::files
