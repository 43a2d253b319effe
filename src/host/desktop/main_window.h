// The one main window: "侧览 Sidelane", opening at 1280×800, never smaller
// than 880×560, filled by the web view that shows the interface.
//
//   MainWindow window(context, [&] { quit(); });   // close = quit
//   window.open(request);                          // `sidelane LEFT RIGHT`
//   window.present();                              // a second launch
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "host/desktop/launch_request.h"

namespace sidelane::host::desktop {

inline constexpr const char* WINDOW_TITLE = "侧览 Sidelane";
inline constexpr int WINDOW_WIDTH = 1280;
inline constexpr int WINDOW_HEIGHT = 800;
inline constexpr int WINDOW_MIN_WIDTH = 880;
inline constexpr int WINDOW_MIN_HEIGHT = 560;

struct WindowGeometry {
  int width = 0;
  int height = 0;
  bool maximized = false;
};

class MainWindow {
 public:
  // on_close runs instead of the default close (the caller decides whether
  // the program ends).
  MainWindow(WebKitWebContext* context, std::function<void()> on_close);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  [[nodiscard]] GtkWindow* window() const { return m_window; }
  [[nodiscard]] WebKitWebView* web_view() const { return m_web_view; }

  // Shows the window, restores it when minimised and gives it the focus.
  void present();
  // Hands a comparison to the page, once the page has loaded.
  void open(const LaunchRequest& request);
  // The window's current size and maximised state.
  [[nodiscard]] WindowGeometry geometry() const;

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean on_delete(GtkWidget* widget, GdkEvent* event, gpointer self);
  void run_script(const std::string& script);

  GtkWindow* m_window = nullptr;
  WebKitWebView* m_web_view = nullptr;
  std::function<void()> m_on_close;
  bool m_loaded = false;
  std::vector<std::string> m_waiting_scripts;
};

}  // namespace sidelane::host::desktop
