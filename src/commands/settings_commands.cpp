/*
 * Turns the page's configuration commands into reads and writes of the shared configuration held
 * in the context. Each handler decodes its arguments first and returns a plain error on the first
 * missing or mistyped one, so nothing is changed for a bad call. The writes go through
 * config.update. save_general and add_recent reply with the whole configuration written by
 * app_config_json, and save_window_state replies null. All five commands are registered to run on
 * the UI thread.
 */
#include "commands/settings_commands.h"

#include "commands/json_args.h"
#include "commands/json_reply.h"
#include "config/config_json.h"
#include "platform/clock.h"

namespace sidelane::commands {
namespace {

constexpr std::string_view GET_CONFIG = "get_config";
constexpr std::string_view SAVE_GENERAL = "save_general";
constexpr std::string_view ADD_RECENT = "add_recent";
constexpr std::string_view SAVE_WINDOW_STATE = "save_window_state";
constexpr std::string_view STARTUP_NOTICES = "startup_notices";

// The reply comes from the live copy's snapshot, not from the file, so after a failed save it
// still shows the values last sent.
CommandOutcome get_config(AppContext& ctx) { return reply_json(app_config_json(ctx.config.snapshot())); }

// All three fields are required: for example, a call with theme and locale but no autoStart fails
// at the third check and leaves the config untouched.
CommandOutcome save_general(AppContext& ctx, const Json& call) {
  auto theme = required_arg(SAVE_GENERAL, call, "theme", decode_string);
  if (!theme) return plain_error(theme.error());
  auto locale = required_arg(SAVE_GENERAL, call, "locale", decode_string);
  if (!locale) return plain_error(locale.error());
  auto auto_start = required_arg(SAVE_GENERAL, call, "autoStart", decode_bool);
  if (!auto_start) return plain_error(auto_start.error());

  // The log-on entry follows the file: it is switched when the saved value
  // changes, not on every save and not for a change that was never saved.
  const bool was_on = ctx.switch_auto_start && ctx.config.read_from_disk().general.auto_start;
  // The whole general record is replaced, so a field left out of the call cannot survive from the
  // old record.
  ctx.config.update([&](config::AppConfig& c) {
    c.general = {std::move(*theme), std::move(*locale), *auto_start};
  });
  // The reply is what the file now says: when the save failed it shows the
  // older record, while the live copy keeps the values just sent.
  const config::AppConfig on_disk = ctx.config.read_from_disk();
  // For example, the file had false and true is saved: on success on_disk is true and the switch
  // is called with true; on failure on_disk is still false, equal to was_on, and nothing is
  // switched.
  if (ctx.switch_auto_start && on_disk.general.auto_start != was_on) ctx.switch_auto_start(on_disk.general.auto_start);
  return reply_json(app_config_json(on_disk));
}

// The reply is built from the configuration update returns after the change, not from a fresh read
// of the file as save_general does.
CommandOutcome add_recent(AppContext& ctx, const Json& call) {
  auto left = required_arg(ADD_RECENT, call, "left", decode_string);
  if (!left) return plain_error(left.error());
  auto right = required_arg(ADD_RECENT, call, "right", decode_string);
  if (!right) return plain_error(right.error());
  const auto after = ctx.config.update([&](config::AppConfig& c) {
    config::add_recent_pair(c, std::move(*left), std::move(*right), platform::unix_seconds_now());
  });
  return reply_json(app_config_json(after));
}

CommandOutcome save_window_state(AppContext& ctx, const Json& call) {
  auto width = required_arg(SAVE_WINDOW_STATE, call, "width", decode_f64);
  if (!width) return plain_error(width.error());
  auto height = required_arg(SAVE_WINDOW_STATE, call, "height", decode_f64);
  if (!height) return plain_error(height.error());
  auto maximized = required_arg(SAVE_WINDOW_STATE, call, "maximized", decode_bool);
  if (!maximized) return plain_error(maximized.error());
  // Width and height are taken as sent, with no range check here, and the reply is null whatever
  // update does.
  ctx.config.update([&](config::AppConfig& c) { c.window = {*width, *height, *maximized}; });
  return reply_json("null");
}

// Writes one object per notice in stored order, so with no notices the reply is an empty array.
CommandOutcome startup_notices(const AppContext& ctx) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  w.StartArray();
  for (const StartupNotice& notice : ctx.startup_notices) {
    w.StartObject();
    write_key(w, "kind");
    write_string(w, notice.kind);
    write_key(w, "path");
    write_string(w, notice.path);
    write_key(w, "detail");
    write_string(w, notice.detail);
    w.EndObject();
  }
  w.EndArray();
  return reply_json(take_json(buffer));
}

}  // namespace

std::string app_config_json(const config::AppConfig& config) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  config::write_config(w, config);
  return take_json(buffer);
}

// The handlers keep a pointer to the context, so the context must outlive every handler the
// dispatcher holds.
void register_settings_commands(Dispatcher& dispatcher, AppContext& context) {
  AppContext* ctx = &context;
  dispatcher.add({std::string(GET_CONFIG), Runs::UiThread, "", [ctx](const Json&) { return get_config(*ctx); }});
  dispatcher.add({std::string(SAVE_GENERAL), Runs::UiThread, "",
                  [ctx](const Json& call) { return save_general(*ctx, call); }});
  dispatcher.add({std::string(ADD_RECENT), Runs::UiThread, "",
                  [ctx](const Json& call) { return add_recent(*ctx, call); }});
  dispatcher.add({std::string(SAVE_WINDOW_STATE), Runs::UiThread, "",
                  [ctx](const Json& call) { return save_window_state(*ctx, call); }});
  dispatcher.add({std::string(STARTUP_NOTICES), Runs::UiThread, "",
                  [ctx](const Json&) { return startup_notices(*ctx); }});
}

}  // namespace sidelane::commands
