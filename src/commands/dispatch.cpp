#include "commands/dispatch.h"

#include <fmt/format.h>

#include <atomic>
#include <memory>

#include "commands/json_args.h"
#include "commands/json_reply.h"
#include "commands/messages.h"
#include "runtime/deep_stack.h"

namespace sidelane::commands {

CommandOutcome app_error(const Failure& failure) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartObject();
  write_key(w, "code");
  write_string(w, "INTERNAL");
  write_key(w, "message");
  write_string(w, failure.message);
  write_key(w, "feature");
  write_string(w, "");
  write_key(w, "kind");
  write_string(w, failure_kind_name(failure.kind));
  write_failure_params(w, failure);
  w.EndObject();
  return {false, take_json(buffer), nullptr};
}

CommandOutcome plain_error(std::string_view message) { return {false, json_string(message), nullptr}; }

CommandOutcome reply_json(std::string json) { return {true, std::move(json), nullptr}; }

CommandOutcome reply_body(std::shared_ptr<ReplyBody> body) { return {true, {}, std::move(body)}; }

Dispatcher::Dispatcher(runtime::WorkerPool& workers, ReplyForm form) : m_workers(workers), m_form(form) {}

void Dispatcher::add(CommandSpec spec) { m_table.push_back(std::move(spec)); }

const CommandSpec* Dispatcher::find(std::string_view name) const {
  for (const auto& spec : m_table)
    if (spec.name == name) return &spec;
  return nullptr;
}

namespace {

// Runs one command's work and turns a stray exception into the error value:
// the command's failure prefix and the cause, or the bare cause for a
// command without a prefix.
CommandOutcome guarded(const CommandSpec& spec, const std::function<CommandOutcome()>& work) {
  try {
    return work();
  } catch (...) {
    const std::string cause = runtime::describe_exception(std::current_exception());
    if (spec.failure_prefix.empty()) return app_error(Failure(FailureKind::Internal, cause, {{"cause", cause}}));
    return app_error(Failure(FailureKind::TaskFailed, fmt::format("{}: {}", spec.failure_prefix, cause),
                             {{"command", spec.name}, {"cause", cause}}));
  }
}

// Hands a command that answers later its reply function, which passes on
// the first answer only: a handler that fails after handing the function
// on cannot answer twice.
void start_answering_later(const CommandSpec& spec, const rapidjson::Value& args, ReplyFn reply) {
  auto answered = std::make_shared<std::atomic<bool>>(false);
  ReplyFn once = [answered, reply = std::move(reply)](CommandOutcome out) {
    if (!answered->exchange(true)) reply(std::move(out));
  };
  try {
    spec.answer_later(args, once);
  } catch (...) {
    const std::string cause = runtime::describe_exception(std::current_exception());
    once(app_error(Failure(FailureKind::Internal, cause, {{"cause", cause}})));
  }
}

}  // namespace

void Dispatcher::dispatch(std::string_view name, std::string args_json, ReplyFn reply) const {
  route(name, std::move(reply),
        [text = std::move(args_json)]() -> std::expected<std::shared_ptr<const rapidjson::Document>, std::string> {
          auto doc = parse_json_object(text);
          if (!doc) return std::unexpected(std::move(doc.error()));
          return std::make_shared<const rapidjson::Document>(std::move(*doc));
        });
}

void Dispatcher::dispatch_parsed(std::string_view name, rapidjson::Document args, ReplyFn reply) const {
  // std::function needs a copyable callable; the document is shared, not copied.
  std::shared_ptr<const rapidjson::Document> shared = std::make_shared<rapidjson::Document>(std::move(args));
  route(name, std::move(reply),
        [shared]() -> std::expected<std::shared_ptr<const rapidjson::Document>, std::string> { return shared; });
}

void Dispatcher::route(std::string_view name, ReplyFn reply, ArgsFn args) const {
  const CommandSpec* spec = find(name);
  if (!spec) {
    reply(plain_error(command_not_found(name)));
    return;
  }
  if (spec->runs == Runs::UiThreadAnswersLater) {
    auto doc = args();
    if (!doc) return reply(plain_error(unreadable_args(spec->name, doc.error())));
    start_answering_later(*spec, **doc, std::move(reply));
    return;
  }
  // Decoding, the work and, for hosts that take replies whole, collecting a
  // body into one string are all the command's work, failures included.
  auto run = [spec, form = m_form, args = std::move(args)] {
    return guarded(*spec, [&] {
      auto doc = args();
      if (!doc) return plain_error(unreadable_args(spec->name, doc.error()));
      CommandOutcome out = spec->handler(**doc);
      if (out.body && form == ReplyForm::Whole) {
        out.json = out.body->collect();
        out.body.reset();
      }
      return out;
    });
  };
  if (spec->runs == Runs::UiThread) {
    reply(run());
    return;
  }
  // The table outlives every task: it is built once at start-up.
  m_workers.submit([run = std::move(run), reply = std::move(reply)] { reply(run()); });
}

}  // namespace sidelane::commands
