// The start-up every way of running the program shares (`call`, `serve`, the
// desktop): data folders, logging, configuration, auto-start, database.
//
//   auto services = start_up();        // error: the text to stop with
//   if (!services) { report(services.error()); return; }
//   register_all_commands(dispatcher, (*services)->context);
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "commands/app_context.h"
#include "config/app_state.h"
#include "platform/logging.h"
#include "store/store.h"

namespace sidelane::host {

// What the commands work on for the life of the process. Not movable: the
// context refers to the members beside it.
struct HostServices {
  HostServices(platform::LoggingSession session, std::filesystem::path config_dir)
      : logging(std::move(session)), config(std::move(config_dir)) {}
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // First in, last out: logging outlives everything that may log.
  platform::LoggingSession logging;
  config::AppState config;
  std::unique_ptr<store::Store> store;
  commands::AppContext context{config, nullptr, {}};
};

// In order: folders (portable or per-user), logging and the "Starting
// Sidelane" line, the configuration loaded, auto-start switched to match it,
// the database opened (a failure is logged and leaves no store). Fails only
// when no per-user folder exists: "failed to get config dir" or "data dir".
[[nodiscard]] std::expected<std::unique_ptr<HostServices>, std::string> start_up();

}  // namespace sidelane::host
