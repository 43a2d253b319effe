#include "host/startup.h"

#include <fmt/format.h>

#include "platform/app_dirs.h"
#include "platform/autostart.h"
#include "platform/portable.h"

namespace sidelane::host {
namespace {

constexpr std::string_view LOG_MODULE = "sidelane::host::startup";

}  // namespace

std::expected<std::unique_ptr<HostServices>, std::string> start_up() {
  const bool portable = platform::is_portable();
  const platform::AppDirs dirs = platform::app_dirs();

  platform::ensure_dir(dirs.logs);
  platform::LoggingSession logging = platform::start_logging(dirs.logs);
  platform::log_info(LOG_MODULE, portable ? "Starting Sidelane (portable mode)" : "Starting Sidelane");

  if (!dirs.config) return std::unexpected(dirs.config.error());
  auto services = std::make_unique<HostServices>(std::move(logging), *dirs.config);
  services->config.load_from_disk();
  // A failure to switch is ignored: the setting itself stays as loaded.
  (void)platform::set_autostart(services->config.snapshot().general.auto_start);

  if (!dirs.data) return std::unexpected(dirs.data.error());
  platform::ensure_dir(*dirs.data);
  auto store = store::Store::open((*dirs.data / store::DATABASE_FILE).string());
  if (store) {
    services->store = std::move(*store);
    services->context.store = services->store.get();
  } else {
    platform::log_info(LOG_MODULE, fmt::format("SQLite 打开失败（规则/历史不可用）: {}", store.error()));
    services->context.store_error = store.error();
  }
  return services;
}

}  // namespace sidelane::host
