// Starting the program at log-on through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/sidelane.desktop, that runs the current
// executable with no arguments and shows the program's icon where it has one
// (platform/app_icon_location.h). Only the desktop program switches it, and
// only when the user changes the setting: a copy run once from elsewhere
// must not take over the user's log-on.
//
//   (void)set_autostart(config.general.auto_start);   // failures are ignored
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace sidelane::platform {

// The entry's Exec value for an executable path: the path as one quoted
// argument, escaped by the desktop-entry rules.
[[nodiscard]] std::string desktop_exec_value(const std::string& executable);

// The whole .desktop file for an executable path and an Icon value (empty:
// no Icon key).
[[nodiscard]] std::string autostart_entry(const std::string& executable, const std::string& icon);

// Where the entry lives for this process's environment.
[[nodiscard]] std::expected<std::filesystem::path, std::string> autostart_entry_path();

// Why an executable must not be started at every log-on, or nullopt when it
// may: it must be a regular file that neither it nor its folder can be
// changed by anyone but its owner (the user or root), and no folder above
// can be either, unless that folder is sticky (as /tmp is: others cannot
// replace what is in it). So a copy in /tmp itself is refused.
[[nodiscard]] std::optional<std::string> unsafe_autostart_target(const std::filesystem::path& executable);

// Writes the entry for executable (enable) or removes it (disable). An entry
// already as wanted is left alone; an unsafe executable is refused and the
// entry left as it was.
[[nodiscard]] std::expected<void, std::string> set_autostart_for(bool enable, const std::filesystem::path& executable);

// The same for the running executable; refused as well when that file has
// been deleted or replaced since it started (an upgrade in place).
[[nodiscard]] std::expected<void, std::string> set_autostart(bool enable);

}  // namespace sidelane::platform
