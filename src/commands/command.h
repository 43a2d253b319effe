// What a command is: a name, where it runs, and a handler from decoded JSON
// arguments to a reply.
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace sidelane::commands {

class ReplyBuffer;

// A reply of whole files, which a host may take in pieces instead of as one
// string (`call` writes it to standard output through a small buffer).
class ReplyBody {
 public:
  virtual ~ReplyBody() = default;
  // The whole reply, through out; once.
  virtual void write(ReplyBuffer& out) = 0;
  // The whole reply as one string; once.
  [[nodiscard]] virtual std::string collect() = 0;
};

// A reply: the reply JSON when ok, else the error value's JSON (an AppError
// object, or a plain string for argument and unknown-command failures). A
// large reply comes as a body instead of json when the dispatcher's host
// takes replies in pieces.
struct CommandOutcome {
  bool ok = false;
  std::string json;
  std::shared_ptr<ReplyBody> body;
};

using ReplyFn = std::function<void(CommandOutcome)>;

enum class Runs {
  UiThread,  // to completion inside dispatch
  Task,      // on a worker; the handler may start a deep-stack thread
};

using Handler = std::function<CommandOutcome(const rapidjson::Value& args)>;

// What a command needs of the host besides its arguments. A command that
// works on the files it is given alone (the comparisons, the merge, saving)
// needs neither the configuration nor the database, so a one-shot `call` of
// it starts without loading them.
enum class Needs {
  AppState,  // configuration, database, auto-start: the whole start-up
  FilesOnly,
};

struct CommandSpec {
  std::string name;
  Runs runs = Runs::Task;
  // Prefix of the message when a task fails abnormally ("diff 任务失败").
  std::string failure_prefix;
  Handler handler;
  Needs needs = Needs::AppState;
};

// The error record of every own failure: {"code":"INTERNAL","message":..,"feature":""}.
[[nodiscard]] CommandOutcome app_error(std::string_view message);
// A plain JSON string error, as produced for argument and unknown-command failures.
[[nodiscard]] CommandOutcome plain_error(std::string_view message);
[[nodiscard]] CommandOutcome reply_json(std::string json);
[[nodiscard]] CommandOutcome reply_body(std::shared_ptr<ReplyBody> body);

// "command {name} missing required key {key}"
[[nodiscard]] std::string missing_key(std::string_view command, std::string_view key);
// "invalid args `{key}` for command `{name}`: {cause}"
[[nodiscard]] std::string invalid_args(std::string_view command, std::string_view key, std::string_view cause);

}  // namespace sidelane::commands
