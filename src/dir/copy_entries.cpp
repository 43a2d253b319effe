/*
 * Copies one entry, a regular file or a whole folder tree, from one root to the same relative path
 * under another. copy_entry opens the source root, then the entry's parent folder beneath it,
 * stats the name without following links, and hands regular files and folders to a Copier. The
 * Copier walks folders through descriptors opened relative to their parents, skips anything that
 * is neither a file nor a folder, and keeps only the first failure. Targets that already exist are
 * listed instead of replaced unless overwrite is set.
 */
#include "dir/copy_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "dir/walk.h"
#include "files/file_replace.h"
#include "files/regular_file.h"

namespace sidelane::dir {
namespace {

// Size of the one buffer each file copy reuses for every read.
constexpr std::size_t COPY_BLOCK = 1 << 20;

// Owns a descriptor and closes it when it goes; not copyable, so each descriptor is closed exactly
// once.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

Failure cannot_read(const std::string& path, std::string cause) {
  return Failure(FailureKind::CannotRead, fmt::format("无法读取 {}：{}", path, cause), {{"path", path}, {"cause", cause}});
}

Failure cannot_write(const std::string& path, std::string cause) {
  return Failure(FailureKind::CannotWrite, fmt::format("无法写入 {}：{}", path, cause), {{"path", path}, {"cause", cause}});
}

// The source's mode and time, given to a written file or made folder.
void keep_mode_and_time(const std::string& target, const struct stat& source) {
  ::fchmodat(AT_FDCWD, target.c_str(), source.st_mode & 01777, 0);
  // The mask 01777 keeps the permission and sticky bits and drops set-user and set-group ID; both
  // times are set without following a link at the target.
  const timespec times[2] = {source.st_atim, source.st_mtim};
  ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

class Copier {
 public:
  Copier(std::string from_root, bool overwrite, tasks::Progress* progress)
      : m_from_root(std::move(from_root)), m_overwrite(overwrite), m_progress(progress) {}

  CopyResult result;

  // Later failures are dropped, so the copy goes on but reports the earliest one.
  void fail(Failure failure) {
    if (!result.failure) result.failure = std::move(failure);
  }

  void copy_file(int folder, const std::string& name, const struct stat& st, const std::string& rel,
                 const std::string& target) {
    if (tasks::is_cancelled(m_progress)) return;
    struct stat existing {};
    // lstat does not follow a link at the target. An existing folder fails; an existing file
    // without overwrite is recorded in existing and left as it is.
    if (::lstat(target.c_str(), &existing) == 0) {
      if (S_ISDIR(existing.st_mode)) return fail(cannot_write(target, "目标是文件夹"));
      if (!m_overwrite) {
        result.existing.push_back(rel);
        return;
      }
    }
    struct stat opened {};
    // Opened relative to the folder descriptor with no link followed, so a link put in place of
    // the name is not read through.
    auto fd = files::open_regular_file(folder, name.c_str(), files::FollowLinks::None, opened);
    if (!fd) return fail(cannot_read(join_path(m_from_root, rel), fd.error()));
    Fd source(*fd);
    auto out = files::FileReplacement::begin(target);
    if (!out) return fail(cannot_write(target, out.error()));
    std::string block(COPY_BLOCK, '\0');
    // A read of 0 bytes ends the file; each block is written out before the next read.
    for (;;) {
      const ssize_t n = ::read(source.fd, block.data(), block.size());
      if (n < 0) return fail(cannot_read(join_path(m_from_root, rel), std::strerror(errno)));
      if (n == 0) break;
      if (auto written = out->write(std::string_view(block.data(), static_cast<std::size_t>(n))); !written)
        return fail(cannot_write(target, written.error()));
    }
    if (auto committed = out->commit(); !committed) return fail(cannot_write(target, committed.error()));
    // Applied after the commit, so the mode and times land on the file as finally placed.
    keep_mode_and_time(target, st);
    ++result.files_copied;
    tasks::advance(m_progress);
  }

  // folder: the source folder itself, open for reading.
  void copy_folder(int folder, const struct stat& st, const std::string& rel, const std::string& target) {
    // Made 0700 so its children can be written; its own mode comes at the end. An existing folder
    // is reused, anything else in its place fails.
    if (::mkdir(target.c_str(), 0700) != 0) {
      struct stat existing {};
      if (errno != EEXIST || ::lstat(target.c_str(), &existing) != 0 || !S_ISDIR(existing.st_mode))
        return fail(cannot_write(target, errno == EEXIST ? "目标不是文件夹" : std::strerror(errno)));
    }
    // fdopendir takes the duplicate, so closedir closes that and not folder, which its caller
    // owns.
    DIR* listing = ::fdopendir(::dup(folder));
    if (!listing) return fail(cannot_read(join_path(m_from_root, rel), std::strerror(errno)));
    while (dirent* item = ::readdir(listing)) {
      const std::string name = item->d_name;
      if (name == "." || name == "..") continue;
      if (tasks::is_cancelled(m_progress)) break;
      struct stat child {};
      // A child gone between the listing and this stat is skipped without a failure.
      if (::fstatat(folder, name.c_str(), &child, AT_SYMLINK_NOFOLLOW) != 0) continue;
      const std::string child_rel = rel + "/" + name;
      const std::string child_target = target + "/" + name;
      if (S_ISREG(child.st_mode)) {
        copy_file(folder, name, child, child_rel, child_target);
      } else if (S_ISDIR(child.st_mode)) {
        Fd sub(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sub.fd < 0) fail(cannot_read(join_path(m_from_root, child_rel), std::strerror(errno)));
        else copy_folder(sub.fd, child, child_rel, child_target);
      }
    }
    ::closedir(listing);
    // Set after the children are written, since creating them would move the folder's modification
    // time again.
    keep_mode_and_time(target, st);
  }

 private:
  std::string m_from_root;
  bool m_overwrite;
  tasks::Progress* m_progress;
};

}  // namespace

CopyResult copy_entry(const std::string& from_root, const std::string& to_root, const std::string& rel,
                      bool overwrite, tasks::Progress* progress) {
  Copier copier(from_root, overwrite, progress);
  const std::string source_path = join_path(from_root, rel);
  const std::string target = join_path(to_root, rel);
  // "a/b/c.txt" gives folder_rel "a/b" and name "c.txt"; "c.txt" gives "." and "c.txt".
  const std::size_t slash = rel.rfind('/');
  const std::string folder_rel = slash == std::string::npos ? "." : rel.substr(0, slash);
  const std::string name = slash == std::string::npos ? rel : rel.substr(slash + 1);
  Fd root(::open(from_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // If the root cannot be opened, folder stays -1 and the check below reports errno from that
  // open.
  Fd folder(root.fd < 0 ? -1
                        : folder_rel == "." ? ::dup(root.fd)
                                            : files::open_beneath(root.fd, folder_rel.c_str(),
                                                                  O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (name.empty() || name == "." || name == ".." || folder.fd < 0 ||
      ::fstatat(folder.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // An empty, "." or ".." name is reported as EINVAL; ENOENT becomes NotFound, any other error
    // CannotRead.
    const int error_number = name.empty() || name == "." || name == ".." ? EINVAL : errno;
    copier.fail(error_number == ENOENT
                    ? Failure(FailureKind::NotFound, fmt::format("文件不存在：{}", source_path),
                              {{"path", source_path}, {"cause", std::strerror(error_number)}})
                    : cannot_read(source_path, std::strerror(error_number)));
  } else if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    std::error_code ec;
    // Errors here are ignored: a parent that could not be made shows up as a write failure.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    if (S_ISREG(st.st_mode)) {
      copier.copy_file(folder.fd, name, st, rel, target);
    } else {
      Fd sub(::openat(folder.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (sub.fd < 0) copier.fail(cannot_read(source_path, std::strerror(errno)));
      else copier.copy_folder(sub.fd, st, rel, target);
    }
  } else {
    // Links, FIFOs, sockets and devices are refused.
    copier.fail(Failure(FailureKind::NotAFile, fmt::format("不是文件：{}", source_path), {{"path", source_path}}));
  }
  CopyResult result = std::move(copier.result);
  // Failed if any failure was kept, else Exists if any target was left in place, else Copied.
  result.outcome = result.failure ? CopyOutcome::Failed
                   : result.existing.empty() ? CopyOutcome::Copied
                                             : CopyOutcome::Exists;
  return result;
}

}  // namespace sidelane::dir
