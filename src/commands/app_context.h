// The long-lived state the UI-thread commands work on, set up by the host's
// start-up and handed to the registry.
#pragma once

#include <string>

#include "config/app_state.h"
#include "store/store.h"

namespace sidelane::commands {

struct AppContext {
  config::AppState& config;
  // nullptr when the database could not be opened; store_error says why.
  store::Store* store = nullptr;
  std::string store_error;
};

}  // namespace sidelane::commands
