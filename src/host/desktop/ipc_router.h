// Where a command from the page goes: the native dialogs answer their own
// three commands, launch_outcome goes to the launches that wait for their
// view to end, every other name goes through the one dispatcher that `call`
// and `serve` use too. Replies always arrive on the main loop.
//
//   router.route("diff_text", body, [](CommandOutcome out) { /* main loop */ });
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "host/waiting_launches.h"

namespace sidelane::host::desktop {

// Desktop only: {launchId, outcome: "saved" | "left"} -> null.
inline constexpr std::string_view LAUNCH_OUTCOME = "launch_outcome";

using LaunchOutcomeFn = std::function<void(int launch_id, single_instance::LaunchOutcome outcome)>;

class IpcRouter {
 public:
  // dialog_parent: the window the choosers belong to (may return nullptr).
  IpcRouter(const commands::Dispatcher& dispatcher, std::function<GtkWindow*()> dialog_parent,
            LaunchOutcomeFn on_launch_outcome)
      : m_dispatcher(dispatcher),
        m_dialog_parent(std::move(dialog_parent)),
        m_on_launch_outcome(std::move(on_launch_outcome)) {}

  // On the main loop; reply runs once, later, on the main loop.
  void route(const std::string& name, std::string args_json, commands::ReplyFn reply) const;

 private:
  const commands::Dispatcher& m_dispatcher;
  std::function<GtkWindow*()> m_dialog_parent;
  LaunchOutcomeFn m_on_launch_outcome;
};

}  // namespace sidelane::host::desktop
