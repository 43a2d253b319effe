#include "files/file_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <linux/limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <utility>
#include <vector>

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

// An open descriptor closed when it goes.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int f) : fd(f) {}
  Descriptor(Descriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd >= 0) ::close(fd);
      fd = std::exchange(other.fd, -1);
    }
    return *this;
  }
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
  int release() { return std::exchange(fd, -1); }
};

// Where a save goes: the folder, held open, and the name in it.
struct Destination {
  Descriptor folder;  // O_PATH
  std::string name;
  bool exists = false;
  struct stat st {};  // the existing file's status, not following a link
};

// The kernel's rule for links in sticky folders that everyone may write:
// follow one only when it belongs to the follower or to the folder's owner.
bool may_follow(const struct stat& folder, const struct stat& link) {
  const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The parts of a path, last first, for taking from the back; "" and "."
// parts say nothing and are left out.
void push_parts(std::vector<std::string>& pending, std::string_view path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    const std::string_view part = path.substr(at, slash - at);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = slash + 1;
  }
  pending.insert(pending.end(), parts.rbegin(), parts.rend());
}

// Follows path one folder at a time, each part opened in the folder before
// without following it, so that every link on the way, not only a final
// one, is seen and checked against the rule for shared folders before it is
// followed. A chain that ends at a missing name yields that name: saving
// creates it, as writing through a dangling link would.
std::expected<Destination, std::string> resolve(const std::string& path) {
  constexpr int PATH_FLAGS = O_PATH | O_NOFOLLOW | O_CLOEXEC;
  if (path.empty()) return std::unexpected(system_error(ENOENT));
  Destination out;
  out.folder = Descriptor(::open(path.starts_with('/') ? "/" : ".", PATH_FLAGS | O_DIRECTORY));
  if (out.folder.fd < 0) return std::unexpected(system_error(errno));
  std::string shown = path.starts_with('/') ? "/" : "";  // the current folder's path, for messages
  std::vector<std::string> pending;
  push_parts(pending, path);
  int hops = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    Descriptor part(::openat(out.folder.fd, name.c_str(), PATH_FLAGS));
    if (part.fd < 0) {
      if (errno == ENOENT && last) {
        out.name = name;
        return out;
      }
      return std::unexpected(system_error(errno));
    }
    struct stat st {};
    if (::fstat(part.fd, &st) != 0) return std::unexpected(system_error(errno));
    if (S_ISLNK(st.st_mode)) {
      struct stat folder {};
      if (++hops > MAX_LINK_HOPS) return std::unexpected(system_error(ELOOP));
      if (::fstat(out.folder.fd, &folder) != 0) return std::unexpected(system_error(errno));
      if (!may_follow(folder, st))
        return std::unexpected(
            fmt::format("拒绝跟随他人放在共享文件夹中的符号链接 {}{}", shown, name));
      std::array<char, PATH_MAX> target{};
      const ssize_t n = ::readlinkat(part.fd, "", target.data(), target.size());
      if (n < 0) return std::unexpected(system_error(errno));
      if (static_cast<std::size_t>(n) == target.size()) return std::unexpected(system_error(ENAMETOOLONG));
      const std::string_view text(target.data(), static_cast<std::size_t>(n));
      if (text.starts_with('/')) {
        out.folder = Descriptor(::open("/", PATH_FLAGS | O_DIRECTORY));
        if (out.folder.fd < 0) return std::unexpected(system_error(errno));
        shown = "/";
      }
      push_parts(pending, text);
      continue;
    }
    if (last) {
      if (S_ISDIR(st.st_mode)) return std::unexpected(system_error(EISDIR));
      out.name = name;
      out.exists = true;
      out.st = st;
      return out;
    }
    if (!S_ISDIR(st.st_mode)) return std::unexpected(system_error(ENOTDIR));
    out.folder = std::move(part);
    shown += name + "/";
  }
  return std::unexpected(system_error(EISDIR));  // the path ends in a folder ("..", or a link to "/")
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
std::string temp_prefix(const std::string& name) { return "." + name.substr(0, TEMP_NAME_KEEP) + "."; }

bool is_temp_name(std::string_view prefix, std::string_view name) {
  if (name.size() != prefix.size() + TEMP_RANDOM_DIGITS + TEMP_SUFFIX.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(TEMP_SUFFIX)) return false;
  const std::string_view digits = name.substr(prefix.size(), TEMP_RANDOM_DIGITS);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// True when fd is still the file named name in folder: a clean-up may have
// removed the name between its creation and its lock.
bool still_named(int fd, int folder, const std::string& name) {
  struct stat by_fd {};
  struct stat by_name {};
  return ::fstat(fd, &by_fd) == 0 && ::fstatat(folder, name.c_str(), &by_name, AT_SYMLINK_NOFOLLOW) == 0 &&
         by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

// Removes the temporary files of earlier saves of name (in folder) that were
// killed before they could finish or clean up. A save in progress holds its
// file's lock, so only abandoned files can be locked here.
void remove_abandoned_temps(int folder, const std::string& name) {
  const std::string prefix = temp_prefix(name);
  const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* listing = ::fdopendir(listed);
  if (!listing) {
    ::close(listed);
    return;
  }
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

// The access ACL, kept in an extended attribute of its own.
constexpr const char* ACCESS_ACL = "system.posix_acl_access";

// One extended attribute's value; nothing when it cannot be read.
std::optional<std::vector<char>> attribute(int fd, const char* name) {
  for (int attempt = 0; attempt < 3; ++attempt) {  // it may grow between asking its size and reading it
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return std::nullopt;
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return value;
    }
    if (errno != ERANGE) return std::nullopt;
  }
  return std::nullopt;
}

// Carries the old file's access ACL and user.* attributes to the
// replacement. The replacement gets exactly the old ACL, not one inherited
// from the folder's default: without the old ACL, the mode's group bits
// (the old mask) would grant the owning group what only named entries had.
// Other attributes (security labels, trusted.*) are the system's to set.
std::expected<void, std::string> carry_attributes(int folder, const std::string& name, int temp_fd) {
  const Descriptor old(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (old.fd < 0) return {};  // unreadable: nothing can be carried
  std::vector<char> names;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const ssize_t size = ::flistxattr(old.fd, nullptr, 0);
    if (size <= 0) break;
    names.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(old.fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      break;
    }
    names.clear();
    if (errno != ERANGE) break;
  }
  bool had_acl = false;
  for (std::size_t at = 0; at < names.size();) {
    const char* key = names.data() + at;
    at += std::strlen(key) + 1;
    const bool acl = std::strcmp(key, ACCESS_ACL) == 0;
    if (!acl && std::strncmp(key, "user.", 5) != 0) continue;
    const auto value = attribute(old.fd, key);
    if (!value) continue;  // removed meanwhile
    const bool set = ::fsetxattr(temp_fd, key, value->data(), value->size(), 0) == 0;
    if (acl) {
      if (!set) return std::unexpected(system_error(errno));
      had_acl = true;
    }
  }
  if (!had_acl) (void)::fremovexattr(temp_fd, ACCESS_ACL);  // inherited, or none at all
  return {};
}

// Gives the replacement what the old file had: its group where the user may
// set it (otherwise the group bits are cleared, since they were meant for
// another group), its ACL and user attributes, and its permission bits.
std::expected<void, std::string> carry_over(int folder, const std::string& name, const struct stat& st, int temp_fd) {
  mode_t mode = st.st_mode & PERMISSION_BITS;
  if (::fchown(temp_fd, static_cast<uid_t>(-1), st.st_gid) != 0) mode &= ~static_cast<mode_t>(S_IRWXG);
  if (auto carried = carry_attributes(folder, name, temp_fd); !carried) return carried;
  // After the ACL: the mode's group bits become its mask.
  if (::fchmod(temp_fd, mode) != 0) return std::unexpected(system_error(errno));
  return {};
}

}  // namespace

std::expected<FileReplacement, std::string> FileReplacement::begin(const std::string& path) {
  auto target = resolve(path);
  if (!target) return std::unexpected(std::move(target.error()));
  const int folder = target->folder.fd;
  const std::string& name = target->name;
  if (target->exists) {
    const struct stat& st = target->st;
    if (S_ISDIR(st.st_mode)) return std::unexpected(system_error(EISDIR));
    // A pipe or a device is not replaced by a file of the same name.
    if (!S_ISREG(st.st_mode)) return std::unexpected(std::string(NOT_A_FILE));
    // Renaming needs only the folder's permission; a file the user may not
    // write must stay unwritable, as it would for writing in place.
    if (::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) return std::unexpected(system_error(errno));
  }

  const std::string prefix = temp_prefix(name);
  for (int attempt = 0; attempt < MAX_TEMP_ATTEMPTS; ++attempt) {
    std::string temp = prefix + random_suffix() + std::string(TEMP_SUFFIX);
    const int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            target->exists ? PRIVATE_MODE : NEW_FILE_MODE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(system_error(errno));
    }
    // Locked for the whole save, so that another save's clean-up leaves it
    // alone; if that clean-up removed it before the lock, take a new name.
    if (::flock(fd, LOCK_EX) != 0 || !still_named(fd, folder, temp)) {
      ::close(fd);
      continue;
    }
    FileReplacement out(target->folder.release(), name, std::move(temp), fd);
    if (target->exists) {
      if (auto carried = carry_over(out.m_folder, name, target->st, fd); !carried)
        return std::unexpected(std::move(carried.error()));
    }
    remove_abandoned_temps(out.m_folder, name);
    return out;
  }
  return std::unexpected(system_error(EEXIST));
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1)),
      m_name(std::move(other.m_name)),
      m_temp(std::move(other.m_temp)),
      m_fd(std::exchange(other.m_fd, -1)) {
  other.m_temp.clear();
}

FileReplacement::~FileReplacement() {
  discard();
  if (m_folder >= 0) ::close(m_folder);
}

void FileReplacement::discard() {
  // The name goes before the lock, so no clean-up can mistake the file for
  // an abandoned one while it still exists.
  if (!m_temp.empty()) ::unlinkat(m_folder, m_temp.c_str(), 0);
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
  if (::renameat(m_folder, m_temp.c_str(), m_folder, m_name.c_str()) != 0) {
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
  if (const int dir = ::openat(m_folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace sidelane::files
