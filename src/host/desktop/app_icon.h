// The program's icon: the interface's own icon.svg, embedded with the page.
//
//   if (GdkPixbuf* icon = app_icon_pixbuf()) { gtk_window_set_icon(w, icon); g_object_unref(icon); }
//   if (write_app_icon(folder)) app_indicator_set_icon_theme_path(ind, folder.c_str());
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>

#include "platform/app_icon_location.h"

namespace sidelane::host::desktop {

// The icon's name inside the folder write_app_icon fills, the same as the
// installed icon's.
inline constexpr const char* APP_ICON_NAME = platform::APP_ICON_NAME.data();

// A new pixbuf, or nullptr when the icon cannot be read.
[[nodiscard]] GdkPixbuf* app_icon_pixbuf();

// Writes <folder>/sidelane.svg (the notification-area icon takes icons by
// name from a folder). false when there is no icon or it cannot be written.
[[nodiscard]] bool write_app_icon(const std::filesystem::path& folder);

}  // namespace sidelane::host::desktop
