#include "commands/dispatch.h"

#include <fmt/format.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>

#include "commands/json_args.h"
#include "runtime/deep_stack.h"

namespace sidelane::commands {
namespace {

std::string json_string(std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  return {buffer.GetString(), buffer.GetSize()};
}

}  // namespace

CommandOutcome app_error(std::string_view message) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  w.Key("code");
  w.String("INTERNAL");
  w.Key("message");
  w.String(message.data(), static_cast<rapidjson::SizeType>(message.size()));
  w.Key("feature");
  w.String("");
  w.EndObject();
  return {false, std::string(buffer.GetString(), buffer.GetSize()), nullptr};
}

CommandOutcome plain_error(std::string_view message) { return {false, json_string(message), nullptr}; }

CommandOutcome reply_json(std::string json) { return {true, std::move(json), nullptr}; }

CommandOutcome reply_body(std::shared_ptr<ReplyBody> body) { return {true, {}, std::move(body)}; }

std::string missing_key(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_args(std::string_view command, std::string_view key, std::string_view cause) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, cause);
}

Dispatcher::Dispatcher(runtime::WorkerPool& workers, ReplyForm form) : m_workers(workers), m_form(form) {}

void Dispatcher::add(CommandSpec spec) { m_table.push_back(std::move(spec)); }

const CommandSpec* Dispatcher::find(std::string_view name) const {
  for (const auto& spec : m_table)
    if (spec.name == name) return &spec;
  return nullptr;
}

namespace {

// Runs one command's work and turns a stray exception into the error value:
// the plain failure text on the UI thread, the command's prefix in a task.
CommandOutcome guarded(const CommandSpec& spec, const std::function<CommandOutcome()>& work) {
  try {
    return work();
  } catch (...) {
    const std::string cause = runtime::describe_exception(std::current_exception());
    return app_error(spec.runs == Runs::Task ? fmt::format("{}: {}", spec.failure_prefix, cause) : cause);
  }
}

}  // namespace

void Dispatcher::dispatch(std::string_view name, std::string args_json, ReplyFn reply) const {
  route(name, std::move(reply), [args = std::move(args_json)](const CommandSpec& spec) {
    auto doc = parse_json_object(args);
    if (!doc) return plain_error(fmt::format("invalid args for command `{}`: {}", spec.name, doc.error()));
    return spec.handler(*doc);
  });
}

void Dispatcher::dispatch_parsed(std::string_view name, rapidjson::Document args, ReplyFn reply) const {
  // std::function needs a copyable callable; the document is shared, not copied.
  auto shared = std::make_shared<rapidjson::Document>(std::move(args));
  route(name, std::move(reply), [shared](const CommandSpec& spec) { return spec.handler(*shared); });
}

void Dispatcher::route(std::string_view name, ReplyFn reply,
                       std::function<CommandOutcome(const CommandSpec&)> work) const {
  const CommandSpec* spec = find(name);
  if (!spec) {
    reply(plain_error(fmt::format("Command {} not found", name)));
    return;
  }
  // A body is collected into one string for hosts that take replies whole;
  // collecting is part of the command's work, failures included.
  const auto run = [form = m_form](const CommandSpec& command, const auto& to_run) {
    return guarded(command, [&] {
      CommandOutcome out = to_run(command);
      if (out.body && form == ReplyForm::Whole) {
        out.json = out.body->collect();
        out.body.reset();
      }
      return out;
    });
  };
  if (spec->runs == Runs::UiThread) {
    reply(run(*spec, work));
    return;
  }
  // The table outlives every task: it is built once at start-up.
  m_workers.submit([spec, run, work = std::move(work), reply = std::move(reply)] { reply(run(*spec, work)); });
}

}  // namespace sidelane::commands
