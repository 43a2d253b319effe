#include "files/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "files/regular_file.h"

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
// Hex digits of the random part of a temporary name.
constexpr std::size_t TEMP_RANDOM_DIGITS = 16;
constexpr std::string_view TEMP_SUFFIX = ".tmp";
// Permissions of a new file before the umask, as open() would create it.
constexpr mode_t NEW_FILE_MODE = 0666;
// The temporary file's mode until the target's own bits are copied onto it.
constexpr mode_t PRIVATE_MODE = 0600;
// The permission bits carried over from an existing target: set-user-ID and
// set-group-ID stay behind, since the content they were granted for is gone.
constexpr mode_t PERMISSION_BITS = 0777;

std::string system_error(int err) { return std::strerror(err); }

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// The kernel's rule for links in sticky folders that everyone may write:
// follow one only when it belongs to the follower or to the folder's owner.
bool may_follow(const std::filesystem::path& link, const struct stat& link_st) {
  struct stat folder {};
  if (::stat(folder_of(link).c_str(), &folder) != 0) return true;  // the lookup itself will fail
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || link_st.st_uid == ::geteuid() || link_st.st_uid == folder.st_uid;
}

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
    if (!may_follow(current, st))
      return std::unexpected(fmt::format("拒绝跟随他人放在共享文件夹中的符号链接 {}", current.string()));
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
  std::string out(TEMP_RANDOM_DIGITS, '0');
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = HEX[(bits >> (4 * i)) & 0xF];
  return out;
}

// Hidden names beside the target: ".{name}.{16 hex digits}.tmp".
std::string temp_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string().substr(0, TEMP_NAME_KEEP) + ".";
}

bool is_temp_name(std::string_view prefix, std::string_view name) {
  if (name.size() != prefix.size() + TEMP_RANDOM_DIGITS + TEMP_SUFFIX.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(TEMP_SUFFIX)) return false;
  const std::string_view digits = name.substr(prefix.size(), TEMP_RANDOM_DIGITS);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// True when fd is still the file at path: a clean-up may have removed the
// name between its creation and its lock.
bool still_named(int fd, const std::string& path) {
  struct stat by_fd {};
  struct stat by_name {};
  return ::fstat(fd, &by_fd) == 0 && ::lstat(path.c_str(), &by_name) == 0 && by_fd.st_dev == by_name.st_dev &&
         by_fd.st_ino == by_name.st_ino;
}

// Removes the temporary files of earlier saves of target that were killed
// before they could finish or clean up. A save in progress holds its file's
// lock, so only abandoned files can be locked here.
void remove_abandoned_temps(const std::filesystem::path& target) {
  const std::string prefix = temp_prefix(target);
  DIR* listing = ::opendir(folder_of(target).c_str());
  if (!listing) return;
  const int folder_fd = ::dirfd(listing);
  while (const dirent* item = ::readdir(listing)) {
    if (!is_temp_name(prefix, item->d_name)) continue;
    const int fd = ::openat(folder_fd, item->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) continue;
    struct stat by_fd {};
    struct stat by_name {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &by_fd) == 0 && S_ISREG(by_fd.st_mode) &&
        by_fd.st_uid == ::geteuid() && ::fstatat(folder_fd, item->d_name, &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
        by_fd.st_ino == by_name.st_ino && by_fd.st_dev == by_name.st_dev)
      ::unlinkat(folder_fd, item->d_name, 0);
    ::close(fd);
  }
  ::closedir(listing);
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
    // A pipe or a device is not replaced by a file of the same name.
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(NOT_A_FILE));
    // Renaming needs only the folder's permission; a file the user may not
    // write must stay unwritable, as it would for writing in place.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return std::unexpected(system_error(errno));
  }

  const std::string prefix = (folder_of(target) / temp_prefix(target)).string();
  for (int attempt = 0; attempt < MAX_TEMP_ATTEMPTS; ++attempt) {
    std::string temp = prefix + random_suffix() + std::string(TEMP_SUFFIX);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          exists ? PRIVATE_MODE : NEW_FILE_MODE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(system_error(errno));
    }
    // Locked for the whole save, so that another save's clean-up leaves it
    // alone; if that clean-up removed it before the lock, take a new name.
    if (::flock(fd, LOCK_EX) != 0 || !still_named(fd, temp)) {
      ::close(fd);
      continue;
    }
    FileReplacement out(target.string(), std::move(temp), fd);
    if (exists && ::fchmod(fd, st.st_mode & PERMISSION_BITS) != 0) return std::unexpected(system_error(errno));
    remove_abandoned_temps(target);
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
  // The name goes before the lock, so no clean-up can mistake the file for
  // an abandoned one while it still exists.
  if (!m_temp.empty()) ::unlink(m_temp.c_str());
  m_temp.clear();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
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
  if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
    const int err = errno;
    discard();
    return std::unexpected(system_error(err));
  }
  m_temp.clear();
  const int fd = m_fd;
  m_fd = -1;
  ::close(fd);
  // Makes the rename itself durable. The new content is already in place,
  // so a folder that cannot be synced does not make the save a failure.
  if (const int dir = ::open(folder_of(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace sidelane::files
