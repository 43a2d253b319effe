/*
 * Builds the HostServices every way of running shares: folders, logging, then configuration and
 * database through load_state. start_up does it all at once; start_up_for_call sets up folders and
 * a deferred log, and finish_start_up opens that log and then runs load_state.
 */
#include "host/startup.h"

#include <fmt/format.h>

#include "config/config_file.h"
#include "platform/portable.h"

namespace sidelane::host {
namespace {

constexpr std::string_view LOG_MODULE = "sidelane::host::startup";

std::string start_line() {
  return platform::is_portable() ? "Starting Sidelane (portable mode)" : "Starting Sidelane";
}

// Loads the configuration, noting a damaged file that was set aside and a
// folder where no change could be stored.
void note_config_state(HostServices& services) {
  auto& notices = services.context.startup_notices;
  // A value comes back only when config.json was damaged and set aside; its notice carries where
  // it was kept and any failure to move it.
  if (auto damaged = services.config.load_from_disk()) {
    platform::log_warn(LOG_MODULE, fmt::format("config.json did not parse; kept at {}", damaged->kept_at.string()));
    notices.push_back({std::string(commands::NOTICE_CONFIG_RESET), damaged->kept_at.string(), damaged->move_failure});
  }
  const std::filesystem::path& folder = services.config.config_dir();
  // Checked even after a reset, so both notices can appear together.
  if (auto writable = config::check_folder_writable(folder); !writable) {
    platform::log_warn(LOG_MODULE, fmt::format("configuration folder {} not writable: {}", folder.string(), writable.error()));
    notices.push_back({std::string(commands::NOTICE_CONFIG_UNWRITABLE), folder.string(), writable.error()});
  }
}

// Configuration and database, after the start line is logged.
std::expected<void, std::string> load_state(HostServices& services) {
  const platform::AppDirs& dirs = services.dirs;
  // A missing config folder fails before anything loads; a missing data folder fails only after
  // the configuration and its notices are in place.
  if (!dirs.config) return std::unexpected(dirs.config.error());
  note_config_state(services);

  if (!dirs.data) return std::unexpected(dirs.data.error());
  platform::ensure_dir(*dirs.data);
  auto store = store::Store::open((*dirs.data / store::DATABASE_FILE).string());
  // A database that will not open does not fail start-up: context.store stays null and store_error
  // holds the cause.
  if (store) {
    services.store = std::move(*store);
    // The context points into services.store, one reason HostServices must not move.
    services.context.store = services.store.get();
  } else {
    platform::log_info(LOG_MODULE, fmt::format("SQLite 打开失败（规则/历史不可用）: {}", store.error()));
    services.context.store_error = store.error();
  }
  return {};
}

}  // namespace

std::expected<std::unique_ptr<HostServices>, std::string> start_up() {
  platform::AppDirs dirs = platform::app_dirs();
  // The logs folder is created before logging starts there, and the start line precedes every
  // state message.
  platform::ensure_dir(dirs.logs);
  platform::LoggingSession logging = platform::start_logging(dirs.logs);
  platform::log_info(LOG_MODULE, start_line());
  auto services = std::make_unique<HostServices>(std::move(logging), std::move(dirs));
  // On failure the services, logging included, are destroyed before the error returns.
  if (auto loaded = load_state(*services); !loaded) return std::unexpected(std::move(loaded.error()));
  return services;
}

std::unique_ptr<HostServices> start_up_for_call() {
  platform::AppDirs dirs = platform::app_dirs();
  platform::LoggingSession logging =
      platform::defer_logging(dirs.logs, platform::LogWriter::Inline, std::string(LOG_MODULE), start_line());
  return std::make_unique<HostServices>(std::move(logging), std::move(dirs));
}

std::expected<void, std::string> finish_start_up(HostServices& services) {
  // The deferred log opens first so that load_state's messages follow the start line.
  platform::open_deferred_log();
  return load_state(services);
}

}  // namespace sidelane::host
