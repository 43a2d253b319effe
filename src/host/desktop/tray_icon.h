// The notification-area icon and its menu: "打开 Sidelane" shows the main
// window, "退出" ends the program. Where the desktop has no notification
// area the icon simply does not appear and the program runs on without it.
//
//   TrayIcon tray(icon_folder, [&] { window.present(); }, [&] { quit(); });
#pragma once

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace sidelane::host::desktop {

inline constexpr std::string_view TRAY_OPEN_ID = "open";
inline constexpr std::string_view TRAY_QUIT_ID = "quit";

class TrayIcon {
 public:
  // icon_folder holds the icon file (see write_app_icon); empty: the icon is
  // looked up by name in the theme.
  TrayIcon(const std::filesystem::path& icon_folder, std::function<void()> on_open, std::function<void()> on_quit);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Chooses the menu item with this id, as a click on it would; false when
  // there is none.
  bool activate(std::string_view id);

 private:
  GtkMenuItem* add_item(std::string_view id, const char* label, std::function<void()>* action);

  GObject* m_indicator = nullptr;
  GtkWidget* m_menu = nullptr;
  std::function<void()> m_on_open;
  std::function<void()> m_on_quit;
};

}  // namespace sidelane::host::desktop
