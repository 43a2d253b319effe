#include "host/desktop/ipc_router.h"

#include "host/desktop/file_dialogs.h"
#include "host/desktop/main_loop.h"

namespace sidelane::host::desktop {

void IpcRouter::route(const std::string& name, std::string args_json, commands::ReplyFn reply) const {
  if (is_dialog_command(name)) {
    run_dialog_command(name, args_json, m_dialog_parent(), std::move(reply));
    return;
  }
  // Task commands reply from a worker thread; the web view may only be
  // touched from the main loop.
  m_dispatcher.dispatch(name, std::move(args_json), [reply = std::move(reply)](commands::CommandOutcome out) {
    post_to_main_loop([reply, out = std::move(out)]() mutable { reply(std::move(out)); });
  });
}

}  // namespace sidelane::host::desktop
