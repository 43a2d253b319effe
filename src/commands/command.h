// What a command is: a name, where it runs, and a handler from decoded JSON
// arguments to a reply.
#pragma once

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "failure/failure.h"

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
  Task,      // on a worker, whose stack is deep enough for the comparisons
  // Starts inside dispatch, on the UI thread, and answers through the reply
  // function once, when it has the answer (a native dialog the user is
  // looking at); the handler is answer_later.
  UiThreadAnswersLater,
};

using Handler = std::function<CommandOutcome(const rapidjson::Value& args)>;
using LaterHandler = std::function<void(const rapidjson::Value& args, ReplyFn reply)>;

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
  // Prefix of the message when a task fails abnormally ("diff 任务失败"): a
  // handler lets an unexpected failure escape as an exception, and the
  // dispatcher words it.
  std::string_view failure_prefix;
  Handler handler;
  Needs needs = Needs::AppState;
  // For Runs::UiThreadAnswersLater only, instead of handler.
  LaterHandler answer_later = nullptr;
};

// The error record of every own failure: {"code":"INTERNAL","message":..,
// "feature":"","kind":..,"params":{..}}; the kinds are listed in failure/failure.h.
[[nodiscard]] CommandOutcome app_error(const Failure& failure);
// A plain JSON string error, as produced for argument and unknown-command failures.
[[nodiscard]] CommandOutcome plain_error(std::string_view message);
[[nodiscard]] CommandOutcome reply_json(std::string json);
[[nodiscard]] CommandOutcome reply_body(std::shared_ptr<ReplyBody> body);

}  // namespace sidelane::commands
