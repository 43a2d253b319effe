// Where a command from the page goes: the native dialogs answer their own
// three commands, every other name goes through the one dispatcher that
// `call` and `serve` use too. Replies always arrive on the main loop.
//
//   router.route("diff_text", body, [](CommandOutcome out) { /* main loop */ });
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "commands/dispatch.h"

namespace sidelane::host::desktop {

class IpcRouter {
 public:
  // dialog_parent: the window the choosers belong to (may return nullptr).
  IpcRouter(const commands::Dispatcher& dispatcher, std::function<GtkWindow*()> dialog_parent)
      : m_dispatcher(dispatcher), m_dialog_parent(std::move(dialog_parent)) {}

  // On the main loop; reply runs once, later, on the main loop.
  void route(const std::string& name, std::string args_json, commands::ReplyFn reply) const;

 private:
  const commands::Dispatcher& m_dispatcher;
  std::function<GtkWindow*()> m_dialog_parent;
};

}  // namespace sidelane::host::desktop
