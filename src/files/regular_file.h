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

enum class FollowLinks { Yes, No };

// A read-only, close-on-exec descriptor of the regular file at path
// (relative to the folder at, or AT_FDCWD); st receives its status. The
// error is the cause: the system's text ("Is a directory" for a folder) or
// NOT_A_FILE. A pipe is opened without waiting and closed again at once;
// nothing but a regular file is ever read.
[[nodiscard]] std::expected<int, std::string> open_regular_file(int at, const char* path, FollowLinks links,
                                                                struct stat& st);

}  // namespace sidelane::files
