/*
 * Builds the indicator's GTK menu. Each item is tagged with its id string under ITEM_ID_KEY, and
 * its activate signal is wired to one of the two std::function members; the menu is then handed to
 * an AppIndicator. activate finds an item by that tag and fires it as a click would.
 */
#include "host/desktop/tray_icon.h"

#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "host/desktop/app_icon.h"
#include "host/desktop/main_window.h"

namespace sidelane::host::desktop {
namespace {

constexpr const char* ITEM_ID_KEY = "sidelane-item-id";

}  // namespace

TrayIcon::TrayIcon(const std::filesystem::path& icon_folder, std::function<void()> on_open,
                   std::function<void()> on_quit)
    : m_on_open(std::move(on_open)), m_on_quit(std::move(on_quit)) {
  m_menu = gtk_menu_new();
  // Sinks the floating reference so the TrayIcon owns the menu; the destructor releases it.
  g_object_ref_sink(m_menu);
  // The handlers keep pointers into m_on_open and m_on_quit, so those members must stay in place
  // as long as the menu lives. The class can be neither copied nor moved.
  GtkMenuItem* open = add_item(TRAY_OPEN_ID, "打开 Sidelane", &m_on_open);
  add_item(TRAY_QUIT_ID, "退出", &m_on_quit);
  gtk_widget_show_all(m_menu);

  AppIndicator* indicator = app_indicator_new(APP_ICON_NAME, APP_ICON_NAME, APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  if (!icon_folder.empty()) app_indicator_set_icon_theme_path(indicator, icon_folder.c_str());
  app_indicator_set_title(indicator, WINDOW_TITLE);
  app_indicator_set_menu(indicator, GTK_MENU(m_menu));
  // Indicators open the menu on a left click; the middle click is the one
  // left for a direct action, and it opens the window.
  app_indicator_set_secondary_activate_target(indicator, GTK_WIDGET(open));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  m_indicator = G_OBJECT(indicator);
}

TrayIcon::~TrayIcon() {
  // The indicator is made passive before its reference is dropped.
  app_indicator_set_status(APP_INDICATOR(m_indicator), APP_INDICATOR_STATUS_PASSIVE);
  g_object_unref(m_indicator);
  gtk_widget_destroy(m_menu);
  g_object_unref(m_menu);
}

GtkMenuItem* TrayIcon::add_item(std::string_view id, const char* label, std::function<void()>* action) {
  GtkWidget* item = gtk_menu_item_new_with_label(label);
  // A string_view need not end in a null, so the id is copied with g_strndup; the item frees it
  // with g_free when destroyed.
  g_object_set_data_full(G_OBJECT(item), ITEM_ID_KEY, g_strndup(id.data(), id.size()), g_free);
  g_signal_connect(item, "activate",
                   G_CALLBACK(+[](GtkMenuItem*, gpointer data) { (*static_cast<std::function<void()>*>(data))(); }),
                   action);
  gtk_menu_shell_append(GTK_MENU_SHELL(m_menu), item);
  return GTK_MENU_ITEM(item);
}

bool TrayIcon::activate(std::string_view id) {
  // Returns a new list of the menu's children, freed below; the list does not own the items.
  GList* items = gtk_container_get_children(GTK_CONTAINER(m_menu));
  bool found = false;
  // Stops at the first match, so with duplicate ids only the first item fires.
  for (GList* it = items; it && !found; it = it->next) {
    const auto* item_id = static_cast<const char*>(g_object_get_data(G_OBJECT(it->data), ITEM_ID_KEY));
    if (item_id && id == item_id) {
      gtk_menu_item_activate(GTK_MENU_ITEM(it->data));
      found = true;
    }
  }
  g_list_free(items);
  return found;
}

}  // namespace sidelane::host::desktop
