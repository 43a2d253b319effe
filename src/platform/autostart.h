// Starting the program at log-on through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/sidelane.desktop, that runs the current
// executable with no arguments and shows the program's icon where it has one
// (platform/app_icon_location.h).
//
//   (void)set_autostart(config.general.auto_start);   // failures are ignored
#pragma once

#include <expected>
#include <filesystem>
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

// Writes the entry (enable) or removes it (disable). An entry already as
// wanted is left alone.
[[nodiscard]] std::expected<void, std::string> set_autostart(bool enable);

}  // namespace sidelane::platform
