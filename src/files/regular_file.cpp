#include "files/regular_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sidelane::files {

namespace {

std::string refusal(const struct stat& st) {
  return S_ISDIR(st.st_mode) ? std::string(std::strerror(EISDIR)) : std::string(NOT_A_FILE);
}

}  // namespace

std::expected<int, std::string> open_regular_file(int at, const char* path, FollowLinks links, struct stat& st) {
  // Non-blocking, so that opening a pipe cannot wait for a writer; no
  // terminal becomes ours. What was opened decides, so a file swapped for
  // something else after an earlier check is refused too.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == FollowLinks::No) flags |= O_NOFOLLOW;
  const int fd = ::openat(at, path, flags);
  if (fd < 0) {
    const int err = errno;
    // Some kinds cannot be opened at all (a socket): still "not a file".
    if (::fstatat(at, path, &st, links == FollowLinks::No ? AT_SYMLINK_NOFOLLOW : 0) == 0 && !S_ISREG(st.st_mode) &&
        !S_ISLNK(st.st_mode))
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
