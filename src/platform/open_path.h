// Opening a file or folder with the desktop's default application.
//
//   if (auto r = open_path("/home/me/notes"); !r) show(r.error());
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace sidelane::platform {

// The desktop's opener, looked up on PATH.
inline constexpr const char* OPENER_PROGRAM = "xdg-open";

// Starts `xdg-open path` without a shell (the path is one argument, never
// interpreted) and without waiting for it. The error is the cause when the
// program cannot be started; what the opener thinks of the path is not seen.
[[nodiscard]] std::expected<void, std::string> open_path(const std::string& path);

// Starts argv[0] (looked up on PATH) with its standard streams on /dev/null,
// in a session of its own, and reaps it in the background so it never stays
// a zombie. Returns its process id.
[[nodiscard]] std::expected<pid_t, std::string> spawn_detached(const std::vector<std::string>& argv);

}  // namespace sidelane::platform
