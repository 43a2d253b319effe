// What a command is: a name, where it runs, and a handler from decoded JSON
// arguments to a reply.
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace sidelane::commands {

// A reply: the reply JSON when ok, else the error value's JSON (an AppError
// object, or a plain string for argument and unknown-command failures).
struct CommandOutcome {
  bool ok = false;
  std::string json;
};

using ReplyFn = std::function<void(CommandOutcome)>;

enum class Runs {
  UiThread,  // to completion inside dispatch
  Task,      // on a worker; the handler may start a deep-stack thread
};

using Handler = std::function<CommandOutcome(const rapidjson::Value& args)>;

struct CommandSpec {
  std::string name;
  Runs runs = Runs::Task;
  // Prefix of the message when a task fails abnormally ("diff 任务失败").
  std::string failure_prefix;
  Handler handler;
};

// The error record of every own failure: {"code":"INTERNAL","message":..,"feature":""}.
[[nodiscard]] CommandOutcome app_error(std::string_view message);
// A plain JSON string error, as produced for argument and unknown-command failures.
[[nodiscard]] CommandOutcome plain_error(std::string_view message);
[[nodiscard]] CommandOutcome reply_json(std::string json);

// "command {name} missing required key {key}"
[[nodiscard]] std::string missing_key(std::string_view command, std::string_view key);
// "invalid args `{key}` for command `{name}`: {cause}"
[[nodiscard]] std::string invalid_args(std::string_view command, std::string_view key, std::string_view cause);

}  // namespace sidelane::commands
