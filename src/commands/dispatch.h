// The one dispatch path from a command name and its JSON arguments to a reply.
//
//   Dispatcher dispatcher(workers);
//   dispatcher.dispatch("diff_text", R"({"args":{...}})", [](CommandOutcome out) {
//     // out.ok: reply JSON in out.json; otherwise the error value's JSON
//   });
//
// Call dispatch on the host's user-interface thread: UI-thread commands reply
// before it returns, task commands reply later from a worker.
#pragma once

#include <rapidjson/document.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command.h"
#include "runtime/worker_pool.h"

namespace sidelane::commands {

// How the host takes replies: each as one string (CommandOutcome::json), or
// large ones as a body to write in pieces (`call`).
enum class ReplyForm { Whole, Pieces };

class Dispatcher {
 public:
  explicit Dispatcher(runtime::WorkerPool& workers, ReplyForm form = ReplyForm::Whole);

  void dispatch(std::string_view name, std::string args_json, ReplyFn reply) const;
  // The same for arguments the caller has already parsed into an object.
  void dispatch_parsed(std::string_view name, rapidjson::Document args, ReplyFn reply) const;

  // Adds a command; the hosts add their own rows (dialogs, serve-only commands).
  void add(CommandSpec spec);

  [[nodiscard]] const CommandSpec* find(std::string_view name) const;

 private:
  // The call's arguments, parsed where the command runs; the error is the cause.
  using ArgsFn = std::function<std::expected<std::shared_ptr<const rapidjson::Document>, std::string>()>;

  void route(std::string_view name, ReplyFn reply, ArgsFn args) const;

  runtime::WorkerPool& m_workers;
  ReplyForm m_form;
  std::vector<CommandSpec> m_table;
};

}  // namespace sidelane::commands
