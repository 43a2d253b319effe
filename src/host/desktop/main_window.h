// The one main window: "侧览 Sidelane", opening at the size and state it
// had when the program last ended (1280×800 at first), never smaller than
// 880×560, filled by the web view that shows the interface.
//
//   MainWindow window(context, recorded, [&] { request_quit(); });
//   window.open(request);                          // `sidelane LEFT RIGHT`
//   window.present();                              // a second launch
//   window.ask_page_to_close([&](bool page_asks) { if (!page_asks) quit(); });
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "host/desktop/launch_request.h"
#include "host/desktop/window_size.h"

namespace sidelane::host::desktop {

inline constexpr const char* WINDOW_TITLE = "侧览 Sidelane";
// How long the page may take to say whether it will ask about unsaved work
// before the window closes without it.
inline constexpr unsigned CLOSE_ANSWER_MS = 2000;

struct WindowGeometry {
  int width = 0;
  int height = 0;
  bool maximized = false;
};

class MainWindow {
 public:
  // recorded: the geometry the program ended with (its size is kept inside
  // the work area). on_close runs instead of the default close (the caller
  // decides whether the program ends).
  MainWindow(WebKitWebContext* context, const RecordedWindow& recorded, std::function<void()> on_close);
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
  // Asks the page whether it holds unsaved work it will ask the user about
  // (window.sidelaneRequestClose). answer(true): the page asks, and closes
  // through close_window if the user agrees; answer(false): nothing to lose,
  // no such page, a failed script or no answer within CLOSE_ANSWER_MS.
  // answer runs once, on the main loop, never after the window is gone; a
  // request while one is open is dropped.
  void ask_page_to_close(std::function<void(bool page_asks)> answer);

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
  // The open close question: its answer, its time-out, and what cuts off a
  // script answer still on its way.
  std::function<void(bool)> m_close_answer;
  guint m_close_timeout = 0;
  GCancellable* m_close_cancel = nullptr;
  void settle_close_question(bool page_asks);
};

}  // namespace sidelane::host::desktop
