#include "host/desktop/main_window.h"

#include <memory>
#include <string_view>
#include <utility>

#include "host/desktop/app_icon.h"
#include "host/desktop/app_scheme.h"

// Last: Xlib's macros (Bool, None, Status) would break the headers above.
#include <gdk/gdkx.h>

namespace sidelane::host::desktop {

namespace {

// The page answers true only when it holds unsaved work and will ask.
constexpr std::string_view CLOSE_QUESTION_SCRIPT =
    "typeof window.sidelaneRequestClose === 'function' && window.sidelaneRequestClose() === true";

// The work area of the monitor the window will open on (the primary one, or
// the first); sides of 0 when there is none.
WindowSize work_area() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {0, 0};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

}  // namespace

MainWindow::MainWindow(WebKitWebContext* context, const RecordedWindow& recorded, std::function<void()> on_close)
    : m_on_close(std::move(on_close)) {
  m_window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  g_object_ref_sink(m_window);
  gtk_window_set_title(m_window, WINDOW_TITLE);
  const WindowSize size = opening_size(recorded.width, recorded.height, work_area());
  gtk_window_set_default_size(m_window, size.width, size.height);
  if (recorded.maximized) gtk_window_maximize(m_window);
  GdkGeometry minimum{};
  minimum.min_width = WINDOW_MIN_WIDTH;
  minimum.min_height = WINDOW_MIN_HEIGHT;
  gtk_window_set_geometry_hints(m_window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
  if (GdkPixbuf* icon = app_icon_pixbuf()) {
    gtk_window_set_icon(m_window, icon);
    g_object_unref(icon);
  }

  m_web_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  WebKitSettings* settings = webkit_web_view_get_settings(m_web_view);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_web_view));

  g_signal_connect(m_web_view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(m_web_view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(m_window, "delete-event", G_CALLBACK(on_delete), this);
  webkit_web_view_load_uri(m_web_view, APP_HOME_URI);
  gtk_widget_show_all(GTK_WIDGET(m_window));
}

MainWindow::~MainWindow() {
  if (m_close_cancel) {
    g_cancellable_cancel(m_close_cancel);
    g_object_unref(m_close_cancel);
  }
  if (m_close_timeout) g_source_remove(m_close_timeout);
  g_signal_handlers_disconnect_by_data(m_web_view, this);
  g_signal_handlers_disconnect_by_data(m_window, this);
  gtk_widget_destroy(GTK_WIDGET(m_window));
  g_object_unref(m_window);
}

void MainWindow::present() {
  gtk_widget_show(GTK_WIDGET(m_window));
  gtk_window_deiconify(m_window);
  // A request from another launch carries no user event time, and window
  // managers refuse focus to a request without one; the X server's current
  // time counts as a fresh one.
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(m_window));
  if (surface && GDK_IS_X11_WINDOW(surface))
    gtk_window_present_with_time(m_window, gdk_x11_get_server_time(surface));
  else
    gtk_window_present(m_window);
}

void MainWindow::open(const LaunchRequest& request) { run_script(launch_script(request)); }

WindowGeometry MainWindow::geometry() const {
  WindowGeometry geometry;
  gtk_window_get_size(m_window, &geometry.width, &geometry.height);
  geometry.maximized = gtk_window_is_maximized(m_window);
  return geometry;
}

void MainWindow::ask_page_to_close(std::function<void(bool page_asks)> answer) {
  if (m_close_answer) return;
  m_close_answer = std::move(answer);
  m_close_cancel = g_cancellable_new();
  m_close_timeout = g_timeout_add(
      CLOSE_ANSWER_MS,
      [](gpointer self) -> gboolean {
        auto& window = *static_cast<MainWindow*>(self);
        window.m_close_timeout = 0;
        window.settle_close_question(false);
        return G_SOURCE_REMOVE;
      },
      this);
  // The cancellable travels with the script: once cancelled (answered by the
  // time-out, or the window gone) the late answer touches nothing of ours.
  struct Pending {
    MainWindow* window;
    GCancellable* cancel;
  };
  webkit_web_view_evaluate_javascript(
      m_web_view, CLOSE_QUESTION_SCRIPT.data(), static_cast<gssize>(CLOSE_QUESTION_SCRIPT.size()), nullptr, nullptr,
      m_close_cancel,
      [](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        const bool page_asks = value && jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        g_clear_error(&error);
        const bool cut_off = g_cancellable_is_cancelled(pending->cancel);
        g_object_unref(pending->cancel);
        if (!cut_off) pending->window->settle_close_question(page_asks);
      },
      new Pending{this, G_CANCELLABLE(g_object_ref(m_close_cancel))});
}

void MainWindow::settle_close_question(bool page_asks) {
  if (m_close_timeout) g_source_remove(std::exchange(m_close_timeout, 0));
  if (m_close_cancel) {
    g_cancellable_cancel(m_close_cancel);
    g_object_unref(std::exchange(m_close_cancel, nullptr));
  }
  // Taken out first: the answer may quit, or ask again.
  auto answer = std::move(m_close_answer);
  m_close_answer = nullptr;
  if (answer) answer(page_asks);
}

void MainWindow::run_script(const std::string& script) {
  if (!m_loaded) {
    m_waiting_scripts.push_back(script);
    return;
  }
  webkit_web_view_evaluate_javascript(m_web_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// The window shows only the program's own pages: a link or script that tries
// to navigate elsewhere, or to open a new window, is refused, so no outside
// page ever runs where it could send commands.
gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitURIRequest* request = webkit_navigation_action_get_request(
      webkit_navigation_policy_decision_get_navigation_action(navigation));
  const std::string_view uri = webkit_uri_request_get_uri(request);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri.starts_with(APP_ORIGIN_PREFIX)) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto& self = *static_cast<MainWindow*>(data);
  if (event == WEBKIT_LOAD_STARTED) self.m_loaded = false;
  if (event != WEBKIT_LOAD_FINISHED) return;
  self.m_loaded = true;
  for (const std::string& script : std::exchange(self.m_waiting_scripts, {})) self.run_script(script);
}

gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<MainWindow*>(data)->m_on_close();
  return TRUE;  // the owner ends the program; the window goes with it
}

}  // namespace sidelane::host::desktop
