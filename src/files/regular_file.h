// Opening a file whose bytes are to be read, refusing anything that is not a
// regular file before it can block or stream without end: a named pipe
// waits for a writer, /dev/zero never ends, a terminal would become ours.
//
//   struct stat st {};
//   auto fd = open_regular_file(AT_FDCWD, path.c_str(), FollowLinks::Yes, st);
//   if (!fd) return fail(fd.error());   // "Is a directory", "不是文件", or the system's text
//   ... read *fd, st.st_size ...; ::close(*fd);
#pragma once

#include <sys/stat.h>

#include <expected>
#include <string>
#include <string_view>

namespace sidelane::files {

// The cause given for a path that exists but is neither a regular file nor a
// folder (pipe, socket, device).
inline constexpr std::string_view NOT_A_FILE = "不是文件";

// Yes: links are followed all the way. No: a final link is not followed.
// None: path is relative to at and no link is followed anywhere on it, nor
// may it climb out of at (see open_beneath).
enum class FollowLinks { Yes, No, None };

// Opens rel (relative to the folder at) with flags, following no symbolic
// link on the way and never leaving at: openat2 with RESOLVE_NO_SYMLINKS
// and RESOLVE_BENEATH, or one name at a time with O_NOFOLLOW where openat2
// is refused (old kernels, filtered system calls). -1 with errno as open's
// (ELOOP for a link, EXDEV for a climb out) on failure.
[[nodiscard]] int open_beneath(int at, const char* rel, int flags);

namespace detail {
// open_beneath's way where openat2 is refused, on its own for tests.
[[nodiscard]] int open_beneath_stepwise(int at, const char* rel, int flags);
}  // namespace detail

// A read-only, close-on-exec descriptor of the regular file at path
// (relative to the folder at, or AT_FDCWD); st receives its status. The
// error is the cause: the system's text ("Is a directory" for a folder) or
// NOT_A_FILE. A pipe is opened without waiting and closed again at once;
// nothing but a regular file is ever read.
[[nodiscard]] std::expected<int, std::string> open_regular_file(int at, const char* path, FollowLinks links,
                                                                struct stat& st);

}  // namespace sidelane::files
