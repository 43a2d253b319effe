// The long-lived state the UI-thread commands work on, set up by the host's
// start-up and handed to the registry.
#pragma once

#include <functional>
#include <string>

#include "config/app_state.h"
#include "store/store.h"

namespace sidelane::commands {

struct AppContext {
  config::AppState& config;
  // nullptr when the database could not be opened; store_error says why.
  store::Store* store = nullptr;
  std::string store_error;
  // Switches starting at log-on on or off. Set by the desktop program alone,
  // which calls it only when the user changes the setting; `call` and
  // `serve` record the setting and leave the log-on entry alone.
  std::function<void(bool enable)> switch_auto_start = nullptr;
};

}  // namespace sidelane::commands
