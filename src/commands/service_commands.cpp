/*
 * Provides two shell commands that run on the UI thread. open_path hands a path to the platform
 * opener and reports a failure to start as open_failed. is_portable answers with a bare JSON
 * boolean.
 */
#include "commands/service_commands.h"

#include "commands/json_args.h"
#include "commands/messages.h"
#include "platform/open_path.h"
#include "platform/portable.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view OPEN_PATH = "open_path";
constexpr std::string_view IS_PORTABLE = "is_portable";

// A missing or undecodable "path" yields the shell's plain-string error. Only a failed platform
// open becomes an app failure, and success replies with JSON null.
CommandOutcome open_path(const Json& call) {
  auto path = required_arg(OPEN_PATH, call, "path", decode_string);
  if (!path) return plain_error(path.error());
  if (auto started = platform::open_path(*path); !started)
    return app_error(open_failed(started.error()));
  return reply_json("null");
}

CommandOutcome is_portable(const Json&) { return reply_json(platform::is_portable() ? "true" : "false"); }

}  // namespace

void register_service_commands(Dispatcher& dispatcher) {
  // These commands run on the UI thread rather than as tasks, so the failure-prefix slot is left
  // empty.
  dispatcher.add({std::string(OPEN_PATH), Runs::UiThread, "", open_path});
  dispatcher.add({std::string(IS_PORTABLE), Runs::UiThread, "", is_portable});
}

}  // namespace sidelane::commands
