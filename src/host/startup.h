// The start-up every way of running the program shares (`call`, `serve`, the
// desktop): data folders, logging, configuration, database.
//
//   auto services = start_up();        // error: the text to stop with
//   if (!services) { report(services.error()); return; }
//   register_all_commands(dispatcher, (*services)->context);
//
// `call` starts in two steps: start_up_for_call() sets up the folders and a
// log that opens with its first line; finish_start_up() does the rest, and is
// skipped for a command that works on files alone.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "commands/app_context.h"
#include "config/app_state.h"
#include "platform/app_dirs.h"
#include "platform/logging.h"
#include "store/store.h"

namespace sidelane::host {

// What the commands work on for the life of the process. Not movable: the
// context refers to the members beside it.
struct HostServices {
  HostServices(platform::LoggingSession session, platform::AppDirs folders)
      : logging(std::move(session)),
        dirs(std::move(folders)),
        config(dirs.config ? *dirs.config : std::filesystem::path()) {}
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // First in, last out: logging outlives everything that may log.
  platform::LoggingSession logging;
  platform::AppDirs dirs;
  config::AppState config;
  std::unique_ptr<store::Store> store;
  commands::AppContext context{config, nullptr, {}};
};

// In order: folders (portable or per-user), logging and the "Starting
// Sidelane" line, the configuration loaded, the database opened (a failure
// is logged and leaves no store). A damaged config.json set aside and a
// configuration folder that cannot be written become startup notices. The log-on entry is not touched here: the
// desktop program switches it when the user changes the setting. Fails only
// when no per-user folder exists: "failed to get config dir" or "data dir".
[[nodiscard]] std::expected<std::unique_ptr<HostServices>, std::string> start_up();

// The folders, and a log written without a background thread that opens
// with its first line (the "Starting Sidelane" line then comes first). The
// configuration is not loaded and the database not opened. Never fails.
[[nodiscard]] std::unique_ptr<HostServices> start_up_for_call();

// The rest of start_up() for services from start_up_for_call(): the log
// opened now, then configuration and database, with start_up()'s
// failures.
[[nodiscard]] std::expected<void, std::string> finish_start_up(HostServices& services);

}  // namespace sidelane::host
