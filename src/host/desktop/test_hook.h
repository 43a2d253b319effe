// A way for the desktop tests to drive the real window: built only into
// test builds (SIDELANE_TEST_HOOK), and off unless the environment variable
// SIDELANE_TEST_HOOK names a socket path. It runs scripts in the page, so it
// is guarded as the single-instance socket is: its folder must be the
// user's alone (0700), the socket is 0600, and connections from another
// user are closed unread. Each connection sends one line and reads one JSON
// line back:
//
//   eval <function body>   runs it in the page (it may await); {"ok":true,"value":<JSON>}
//   tray <id>              chooses that item of the notification-area menu
//   close                  closes the window as the window manager would
//   block <ms> [<path>]    keeps the main loop busy that long (a hung copy), or
//                          until the file path exists
//
// Failures answer {"ok":false,"error":"..."}.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sidelane::host::desktop {

inline constexpr const char* TEST_HOOK_ENV = "SIDELANE_TEST_HOOK";

struct TestHookTargets {
  WebKitWebView* web_view = nullptr;
  std::function<bool(std::string_view id)> activate_tray_item;
  std::function<void()> close_window;
};

class TestHook {
 public:
  // nullptr when the hook is not built in, the variable is unset, the
  // socket's folder is open to others, or the socket cannot be made.
  [[nodiscard]] static std::unique_ptr<TestHook> start_from_env(TestHookTargets targets);
  ~TestHook();
  TestHook(const TestHook&) = delete;
  TestHook& operator=(const TestHook&) = delete;

 private:
  explicit TestHook(TestHookTargets targets) : m_targets(std::move(targets)) {}
  static gboolean on_incoming(GSocketService* service, GSocketConnection* connection, GObject* source, gpointer self);
  void handle(GSocketConnection* connection, const std::string& line);

  TestHookTargets m_targets;
  GSocketService* m_service = nullptr;
};

}  // namespace sidelane::host::desktop
