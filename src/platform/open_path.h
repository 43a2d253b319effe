// Opening a file or folder with the desktop's default application.
//
//   if (auto r = open_path("/home/me/notes"); !r) show(r.error());
#pragma once

#include <sys/types.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sidelane::platform {

// The desktop's opener, looked up on PATH.
inline constexpr const char* OPENER_PROGRAM = "xdg-open";

// What the opener is given: an absolute path to something that exists, or an
// https address. Anything else (a relative path, an option-like "-x", other
// schemes such as file: or javascript:) is refused with this cause.
inline constexpr std::string_view NOT_OPENABLE = "只能打开已存在的绝对路径或 https 地址";

// nullopt when target may be handed to the opener, else the cause.
[[nodiscard]] std::optional<std::string> openable_problem(const std::string& target);

// Starts `xdg-open path` without a shell (the path is one argument, never
// interpreted) and without waiting for it. The error is the cause when path
// is refused (NOT_OPENABLE) or the program cannot be started.
[[nodiscard]] std::expected<void, std::string> open_path(const std::string& path);

// Starts argv[0] (looked up on PATH) with its standard streams on /dev/null,
// in a session of its own, and reaps it in the background so it never stays
// a zombie. Returns its process id.
[[nodiscard]] std::expected<pid_t, std::string> spawn_detached(const std::vector<std::string>& argv);

}  // namespace sidelane::platform
