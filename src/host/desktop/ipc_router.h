// Where a command from the page goes: through the one dispatcher that
// `call` and `serve` use too, to which the router adds the desktop's own
// rows (the native dialogs, launch_outcome for the launches that wait for
// their view to end, and close_window for the page that asked the user
// before the window closes). Replies always arrive on the main loop.
//
//   router.route("diff_text", body, [](CommandOutcome out) { /* main loop */ });
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "host/single_instance/waiting_launches.h"

namespace sidelane::host::desktop {

// Desktop only: {launchId, outcome: "saved" | "left"} -> null.
inline constexpr std::string_view LAUNCH_OUTCOME = "launch_outcome";
// Desktop only: {} -> null; ends the program as the tray's "退出" does, once
// the user agreed to lose unsaved work.
inline constexpr std::string_view CLOSE_WINDOW = "close_window";

using LaunchOutcomeFn = std::function<void(int launch_id, single_instance::LaunchOutcome outcome)>;

class IpcRouter {
 public:
  // dialog_parent: the window the choosers belong to (may return nullptr).
  IpcRouter(commands::Dispatcher& dispatcher, std::function<GtkWindow*()> dialog_parent,
            LaunchOutcomeFn on_launch_outcome, std::function<void()> on_close_window);

  // On the main loop; reply runs once, later, on the main loop.
  void route(const std::string& name, std::string args_json, commands::ReplyFn reply) const;

 private:
  const commands::Dispatcher& m_dispatcher;
};

}  // namespace sidelane::host::desktop
