// The long-lived state the UI-thread commands work on, set up by the host's
// start-up and handed to the registry.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_state.h"
#include "store/store.h"

namespace sidelane::commands {

// Something the start-up set aside or had to do without, which the page
// tells the user once: "config_reset" (path: where the damaged config.json
// went), "config_unwritable" (path: the configuration folder; detail: the
// cause), "single_instance_off" (path: the folder of the single-instance
// files; detail: the cause).
inline constexpr std::string_view NOTICE_CONFIG_RESET = "config_reset";
inline constexpr std::string_view NOTICE_CONFIG_UNWRITABLE = "config_unwritable";
inline constexpr std::string_view NOTICE_SINGLE_INSTANCE_OFF = "single_instance_off";

struct StartupNotice {
  std::string kind;
  std::string path;
  std::string detail;
};

struct AppContext {
  config::AppState& config;
  // nullptr when the database could not be opened; store_error says why.
  store::Store* store = nullptr;
  std::string store_error;
  // Switches starting at log-on on or off. Set by the desktop program alone,
  // which calls it only when the user changes the setting; `call` and
  // `serve` record the setting and leave the log-on entry alone.
  std::function<void(bool enable)> switch_auto_start = nullptr;
  // Filled before the first command is served, read-only afterwards.
  std::vector<StartupNotice> startup_notices{};
};

}  // namespace sidelane::commands
