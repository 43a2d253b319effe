// The configuration commands: get_config, save_general, add_recent,
// save_window_state, and startup_notices (what the start-up set aside or
// had to do without, for the page to tell once).
#pragma once

#include <string>

#include "commands/app_context.h"
#include "commands/dispatch.h"
#include "config/app_config.h"

namespace sidelane::commands {

// AppConfig as a compact reply, in the file's key order.
[[nodiscard]] std::string app_config_json(const config::AppConfig& config);

void register_settings_commands(Dispatcher& dispatcher, AppContext& context);

}  // namespace sidelane::commands
