// Where the program's icon is, for the autostart entry and the notification
// area: installed into a prefix the desktop searches (/usr, /usr/local,
// ~/.local), the icon theme finds it by name; installed elsewhere or run from
// the build folder, it is a file under <prefix>/share/icons beside bin/ (the
// build folder mirrors that tree); a lone copy of the executable has none.
//
//   if (auto icon = app_icon_location())
//     entry += "Icon=" + icon->entry_value() + "\n";
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_dirs.h"

namespace sidelane::platform {

// The icon's name in the theme and, with ".svg", its file name.
inline constexpr std::string_view APP_ICON_NAME = "sidelane";

struct AppIconLocation {
  // Empty: the icon theme finds APP_ICON_NAME. Otherwise the folder that
  // holds APP_ICON_NAME.svg.
  std::filesystem::path folder;

  // What a desktop entry's Icon key takes: the name, or the file's path.
  [[nodiscard]] std::string entry_value() const;
};

// The location for an executable path and an environment (XDG_DATA_HOME,
// XDG_DATA_DIRS, HOME; home_fallback when HOME is unset).
[[nodiscard]] std::optional<AppIconLocation> find_app_icon(const std::filesystem::path& executable,
                                                           const EnvLookup& env, const std::string& home_fallback);

// The location for this process.
[[nodiscard]] std::optional<AppIconLocation> app_icon_location();

}  // namespace sidelane::platform
