/*
 * Moves an item under a root into a desktop trash folder and records where it came from.
 * move_to_trash opens the item's folder beneath the root without following links and makes the
 * trash's files and info folders when they are missing. It then claims a .trashinfo record before
 * renaming the item, under the same name, into files. A name taken in either folder moves on to
 * "name.2", "name.3" and so on, and each failure comes back as a Failure naming the path and the
 * system's cause.
 */
#include "files/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "files/regular_file.h"

namespace sidelane::files {
namespace {

// The path as the record's Path key wants it: every byte outside the
// unreserved set and "/" percent-escaped.
std::string escape_path(std::string_view path) {
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    // Example: "a b.txt" keeps its letters and dot and becomes "a%20b.txt"; each byte of a
    // multi-byte character is escaped on its own.
    if (std::isalnum(c) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') out += ch;
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string local_time_now() {
  const std::time_t now = std::time(nullptr);
  std::tm tm {};
  ::localtime_r(&now, &tm);
  char text[32];
  // Local time with no zone, nineteen characters, well within the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  return text;
}

Failure cannot_write(const std::string& path, int error_number) {
  const std::string cause = std::strerror(error_number);
  return Failure(FailureKind::CannotWrite, fmt::format("无法移到回收站 {}：{}", path, cause),
                 {{"path", path}, {"cause", cause}});
}

// A folder of the trash, made private when new; -1 with errno on failure.
int open_or_make_folder(int at, const char* name) {
  // EEXIST is accepted so that an existing folder is reused; the 0700 mode applies only to a new
  // one.
  if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) return -1;
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string home_trash_dir() {
  const char* data = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME counts only when it is absolute; a relative or unset value falls back to HOME.
  if (data && data[0] == '/') return std::string(data) + "/Trash";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.local/share/Trash";
}

std::expected<std::string, Failure> move_to_trash(const std::string& root, const std::string& rel,
                                                 const std::string& trash_dir) {
  std::string path = root;
  if (!path.ends_with('/')) path += '/';
  path += rel;
  const std::size_t slash = rel.rfind('/');
  // Example: rel "a/b/c.txt" gives folder "a/b" and name "c.txt"; rel "c.txt" gives folder "." and
  // the same name.
  const std::string folder_rel = slash == std::string::npos ? "." : rel.substr(0, slash);
  const std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  // A rel ending in "/" leaves an empty name and is refused with EINVAL.
  if (name.empty() || name == "." || name == "..") return std::unexpected(cannot_write(path, EINVAL));

  Fd root_fd{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (root_fd.fd < 0) return std::unexpected(cannot_write(path, errno));
  // dup gives folder a descriptor of its own, since root_fd and folder each close theirs.
  Fd folder{folder_rel == "." ? ::dup(root_fd.fd)
                              : open_beneath(root_fd.fd, folder_rel.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd < 0) return std::unexpected(cannot_write(path, errno));
  struct stat item {};
  // Not following links, so a link is trashed itself rather than its target; its device is
  // compared below.
  if (::fstatat(folder.fd, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error_number = errno;
    if (error_number == ENOENT)
      return std::unexpected(Failure(FailureKind::NotFound, fmt::format("文件不存在：{}", path),
                                     {{"path", path}, {"cause", std::strerror(error_number)}}));
    return std::unexpected(cannot_write(path, error_number));
  }

  // The data folder above the trash is made when missing, as a desktop would.
  std::error_code ignored;
  // Errors are ignored here; open_or_make_folder reports any that matter.
  std::filesystem::create_directories(std::filesystem::path(trash_dir).parent_path(), ignored);
  Fd trash{open_or_make_folder(AT_FDCWD, trash_dir.c_str())};
  if (trash.fd < 0) return std::unexpected(cannot_write(path, errno));
  Fd files{open_or_make_folder(trash.fd, "files")};
  Fd info{open_or_make_folder(trash.fd, "info")};
  if (files.fd < 0 || info.fd < 0) return std::unexpected(cannot_write(path, errno));
  struct stat trash_st {};
  if (::fstat(files.fd, &trash_st) != 0) return std::unexpected(cannot_write(path, errno));
  // renameat2 cannot cross file systems, so an item on another device is refused with EXDEV before
  // any record is written.
  if (trash_st.st_dev != item.st_dev) return std::unexpected(cannot_write(path, EXDEV));

  const std::string record = fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", escape_path(path),
                                         local_time_now());
  // The record is claimed first, with O_EXCL: two trashings of the same name
  // never share one, and a name whose record exists is never reused.
  for (unsigned n = 1; n < 10000; ++n) {
    // Example: n=1 uses "c.txt", n=2 uses "c.txt.2".
    const std::string trashed = n == 1 ? name : fmt::format("{}.{}", name, n);
    const std::string info_name = trashed + ".trashinfo";
    const int fd = ::openat(info.fd, info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(cannot_write(path, errno));
    }
    const bool written = ::write(fd, record.data(), record.size()) == static_cast<ssize_t>(record.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
      // A failed or short write is reported as EIO; otherwise errno comes from close.
      const int error_number = written ? errno : EIO;
      ::unlinkat(info.fd, info_name.c_str(), 0);
      return std::unexpected(cannot_write(path, error_number));
    }
    // RENAME_NOREPLACE leaves an item already in files under that name untouched; on success the
    // name in the trash is returned.
    if (::renameat2(folder.fd, name.c_str(), files.fd, trashed.c_str(), RENAME_NOREPLACE) == 0) return trashed;
    const int error_number = errno;
    ::unlinkat(info.fd, info_name.c_str(), 0);
    if (error_number == EEXIST) continue;  // an item without a record holds the name
    return std::unexpected(cannot_write(path, error_number));
  }
  // Every name up to ".9999" was taken.
  return std::unexpected(cannot_write(path, EEXIST));
}

}  // namespace sidelane::files
