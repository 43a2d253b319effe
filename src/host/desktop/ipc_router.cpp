/*
 * Adds the desktop-only commands to the shared dispatcher and forwards every command from the page
 * through it. The constructor registers the dialog commands, launch_outcome and close_window. Each
 * one calls back into the owner through the functions it was given. route hands each call to the
 * dispatcher and reposts the reply onto the main loop.
 */
#include "host/desktop/ipc_router.h"

#include <fmt/format.h>

#include <expected>

#include "commands/json_args.h"
#include "host/desktop/file_dialogs.h"
#include "host/desktop/main_loop.h"

namespace sidelane::host::desktop {
namespace {

using single_instance::LaunchOutcome;

std::expected<LaunchOutcome, std::string> decode_outcome(const commands::Json& value) {
  auto text = commands::decode_string(value);
  if (!text) return std::unexpected(text.error());
  if (*text == "saved") return LaunchOutcome::Saved;
  if (*text == "left") return LaunchOutcome::Left;
  // Any other string fails with a message that names it, e.g. "unknown variant `done`, expected
  // `saved` or `left`".
  return std::unexpected(fmt::format("unknown variant `{}`, expected `saved` or `left`", *text));
}

commands::CommandOutcome launch_outcome(const commands::Json& call, const LaunchOutcomeFn& on_outcome) {
  // Both arguments are checked before the callback runs, so a bad outcome never reports a launch.
  // The id is read as a 64-bit integer and narrowed to int.
  auto id = commands::required_arg(LAUNCH_OUTCOME, call, "launchId", commands::decode_i64);
  if (!id) return commands::plain_error(id.error());
  auto outcome = commands::required_arg(LAUNCH_OUTCOME, call, "outcome", decode_outcome);
  if (!outcome) return commands::plain_error(outcome.error());
  // With no callback given, the command still succeeds with null.
  if (on_outcome) on_outcome(static_cast<int>(*id), *outcome);
  return commands::reply_json("null");
}

}  // namespace

IpcRouter::IpcRouter(commands::Dispatcher& dispatcher, std::function<GtkWindow*()> dialog_parent,
                     LaunchOutcomeFn on_launch_outcome, std::function<void()> on_close_window)
    : m_dispatcher(dispatcher) {
  register_dialog_commands(dispatcher, std::move(dialog_parent));
  dispatcher.add({std::string(LAUNCH_OUTCOME), commands::Runs::UiThread, "",
                  [on_outcome = std::move(on_launch_outcome)](const commands::Json& call) {
                    return launch_outcome(call, on_outcome);
                  }});
  dispatcher.add({std::string(CLOSE_WINDOW), commands::Runs::UiThread, "",
                  [on_close = std::move(on_close_window)](const commands::Json&) {
                    if (on_close) on_close();
                    return commands::reply_json("null");
                  }});
}

void IpcRouter::route(const std::string& name, std::string args_json, commands::ReplyFn reply) const {
  // Task commands reply from a worker thread; the web view may only be
  // touched from the main loop.
  m_dispatcher.dispatch(name, std::move(args_json), [reply = std::move(reply)](commands::CommandOutcome out) {
    // Every reply is reposted, even one already produced on the main loop, so it runs after the
    // current dispatch and never inside the dispatch call itself.
    post_to_main_loop([reply, out = std::move(out)]() mutable { reply(std::move(out)); });
  });
}

}  // namespace sidelane::host::desktop
