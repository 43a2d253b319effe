#include "files/regular_file.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace sidelane::files {

namespace {

std::string refusal(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? std::string(std::strerror(EISDIR)) : std::string(NOT_A_FILE);
}

// open_beneath where openat2 is refused: every folder on the way is opened
// in the one before without following a link (a link there is not a folder
// and fails with ENOTDIR), the last name with O_NOFOLLOW (ELOOP).
int stepwise(int at, std::string_view rel, int flags) {
  if (rel.starts_with('/')) {
    errno = EXDEV;
    return -1;
  }
  int folder = at;  // ours to close once it is not at
  std::string part;
  auto close_folder = [&] {
    if (folder != at) ::close(folder);
  };
  for (;;) {
    const std::size_t slash = rel.find('/');
    part.assign(rel.substr(0, slash));
    rel = slash == std::string_view::npos ? std::string_view() : rel.substr(slash + 1);
    if (part == "..") {
      close_folder();
      errno = EXDEV;
      return -1;
    }
    const bool last = slash == std::string_view::npos || rel.find_first_not_of('/') == std::string_view::npos;
    if (part.empty() || part == ".") {
      if (!last) continue;
      part = ".";
    }
    const int fd = last ? ::openat(folder, part.c_str(), flags | O_NOFOLLOW)
                        : ::openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    close_folder();
    if (fd < 0 || last) {
      errno = err;
      return fd;
    }
    folder = fd;
  }
}

}  // namespace

int open_beneath(int at, const char* rel, int flags) {
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_BENEATH;
  const long fd = ::syscall(SYS_openat2, at, rel, &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  return stepwise(at, rel, flags);
}

int detail::open_beneath_stepwise(int at, const char* rel, int flags) { return stepwise(at, rel, flags); }

std::expected<int, std::string> open_regular_file(int at, const char* path, FollowLinks links, struct stat& st) {
  // Non-blocking, so that opening a pipe cannot wait for a writer; no
  // terminal becomes ours. What was opened decides, so a file swapped for
  // something else after an earlier check is refused too.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == FollowLinks::No) flags |= O_NOFOLLOW;
  const int fd = links == FollowLinks::None ? open_beneath(at, path, flags) : ::openat(at, path, flags);
  if (fd < 0) {
    const int err = errno;
    // Some kinds cannot be opened at all (a socket): still "not a file".
    // (Asked only of a name in at itself when no link may be followed.)
    const bool may_ask = links != FollowLinks::None || std::strchr(path, '/') == nullptr;
    if (may_ask && ::fstatat(at, path, &st, links == FollowLinks::Yes ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
      return std::unexpected(refusal(st));
    return std::unexpected(std::string(std::strerror(err)));
  }
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return std::unexpected(std::string(std::strerror(err)));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::unexpected(refusal(st));
  }
  return fd;
}

}  // namespace sidelane::files
