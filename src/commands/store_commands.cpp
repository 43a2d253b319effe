/*
 * Puts the rule-set and history commands in front of the optional database in the context. Every
 * handler first checks that the store exists and otherwise replies with the recorded store error,
 * so the commands fail one by one while the rest of the program keeps working. After that a
 * handler decodes its arguments, and a bad one gives a plain error before the store is touched. It
 * then calls one store method and turns a failed result into an application error. Rows are
 * written as JSON objects with snake_case keys.
 */
#include "commands/store_commands.h"

#include "commands/json_args.h"
#include "commands/json_reply.h"
#include "commands/messages.h"
#include "platform/clock.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view LIST_RULE_SETS = "list_rule_sets";
constexpr std::string_view SAVE_RULE_SET = "save_rule_set";
constexpr std::string_view DELETE_RULE_SET = "delete_rule_set";
constexpr std::string_view ADD_HISTORY = "add_history";
constexpr std::string_view LIST_HISTORY = "list_history";

// Entries list_history returns when no limit is given.
constexpr std::uint32_t DEFAULT_HISTORY_LIMIT = 50;

// The five commands need the database; without it they fail and the program
// carries on.
CommandOutcome unavailable(const AppContext& ctx) {
  // The message is built from the error kept when the store could not be opened, so the user sees
  // why the database is missing.
  return app_error(store_unavailable(ctx.store_error));
}

// Timestamps go to the store as signed 64-bit seconds, matching the Int64 written for ts.
std::int64_t now_seconds() { return static_cast<std::int64_t>(platform::unix_seconds_now()); }

void write_rule_set(JsonWriter& w, const store::RuleSet& r) {
  w.StartObject();
  write_key(w, "id");
  w.Int64(r.id);
  write_key(w, "name");
  write_string(w, r.name);
  write_key(w, "opts_json");
  write_string(w, r.opts_json);
  w.EndObject();
}

void write_history_entry(JsonWriter& w, const store::HistoryEntry& h) {
  w.StartObject();
  write_key(w, "id");
  w.Int64(h.id);
  write_key(w, "kind");
  write_string(w, h.kind);
  write_key(w, "left_path");
  write_string(w, h.left_path);
  write_key(w, "right_path");
  write_string(w, h.right_path);
  write_key(w, "result");
  write_string(w, h.result);
  write_key(w, "ts");
  w.Int64(h.ts);
  w.EndObject();
}

// Writes any row list as a JSON array with the given row writer; an empty list gives "[]".
template <class Row, class WriteRow>
std::string rows_json(const std::vector<Row>& rows, WriteRow write_row) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartArray();
  for (const auto& row : rows) write_row(w, row);
  w.EndArray();
  return take_json(buffer);
}

CommandOutcome list_rule_sets(AppContext& ctx) {
  if (!ctx.store) return unavailable(ctx);
  auto rows = ctx.store->list_rule_sets();
  if (!rows) return app_error(store_error(rows.error()));
  return reply_json(rows_json(*rows, write_rule_set));
}

CommandOutcome save_rule_set(AppContext& ctx, const Json& call) {
  if (!ctx.store) return unavailable(ctx);
  auto name = required_arg(SAVE_RULE_SET, call, "name", decode_string);
  if (!name) return plain_error(name.error());
  // The argument key is optsJson, while the row written back calls the same text opts_json.
  auto opts = required_arg(SAVE_RULE_SET, call, "optsJson", decode_string);
  if (!opts) return plain_error(opts.error());
  // The reply is the row the store returns, so it carries the id the store assigned rather than
  // anything from the call.
  auto saved = ctx.store->save_rule_set(*name, *opts, now_seconds());
  if (!saved) return app_error(store_error(saved.error()));
  JsonBuffer buffer;
  JsonWriter w(buffer);
  write_rule_set(w, *saved);
  return reply_json(take_json(buffer));
}

CommandOutcome delete_rule_set(AppContext& ctx, const Json& call) {
  if (!ctx.store) return unavailable(ctx);
  // An id the store reports no failure for replies null, so the caller cannot tell a deleted row
  // from one that was never there.
  auto id = required_arg(DELETE_RULE_SET, call, "id", decode_i64);
  if (!id) return plain_error(id.error());
  if (auto r = ctx.store->delete_rule_set(*id); !r) return app_error(store_error(r.error()));
  return reply_json("null");
}

CommandOutcome add_history(AppContext& ctx, const Json& call) {
  if (!ctx.store) return unavailable(ctx);
  // The keys are read in this order and texts keeps it: kind, left, right, result map to the
  // store's kind, left path, right path and result.
  std::string texts[4];
  const std::string_view keys[4] = {"kind", "left", "right", "result"};
  for (int i = 0; i < 4; ++i) {
    auto value = required_arg(ADD_HISTORY, call, keys[i], decode_string);
    if (!value) return plain_error(value.error());
    texts[i] = std::move(*value);
  }
  if (auto r = ctx.store->add_history(texts[0], texts[1], texts[2], texts[3], now_seconds()); !r)
    return app_error(store_error(r.error()));
  return reply_json("null");
}

CommandOutcome list_history(AppContext& ctx, const Json& call) {
  if (!ctx.store) return unavailable(ctx);
  // Only an absent limit falls back to the default: for example, no limit asks the store for 50
  // entries, while limit 0 is passed on as 0.
  auto limit = optional_arg(LIST_HISTORY, call, "limit", decode_u32);
  if (!limit) return plain_error(limit.error());
  auto rows = ctx.store->list_history(limit->value_or(DEFAULT_HISTORY_LIMIT));
  if (!rows) return app_error(store_error(rows.error()));
  return reply_json(rows_json(*rows, write_history_entry));
}

}  // namespace

void register_store_commands(Dispatcher& dispatcher, AppContext& context) {
  AppContext* ctx = &context;
  // On a worker: a database held by another process keeps a command waiting
  // up to the busy time-out, which must not freeze the window. The store
  // takes one command at a time behind its own lock.
  const auto add = [&](std::string_view name, Handler handler) {
    dispatcher.add({std::string(name), Runs::Task, "", std::move(handler)});
  };
  add(LIST_RULE_SETS, [ctx](const Json&) { return list_rule_sets(*ctx); });
  add(SAVE_RULE_SET, [ctx](const Json& call) { return save_rule_set(*ctx, call); });
  add(DELETE_RULE_SET, [ctx](const Json& call) { return delete_rule_set(*ctx, call); });
  add(ADD_HISTORY, [ctx](const Json& call) { return add_history(*ctx, call); });
  add(LIST_HISTORY, [ctx](const Json& call) { return list_history(*ctx, call); });
}

}  // namespace sidelane::commands
