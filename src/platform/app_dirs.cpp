/*
 * Resolves the program's configuration, data and log folders, either from a portable base or from
 * the XDG variables, with HOME falling back to the password database. app_dirs gathers this
 * process's inputs (portable base, environment, home fallback, temporary folder) and passes them
 * to resolve_app_dirs, which makes every choice without reading the process itself, so callers can
 * supply their own lookup. xdg_base is the rule shared by config, state and, through
 * xdg_config_home, the autostart entry: an absolute variable wins, then HOME, then the fallback,
 * otherwise nothing.
 */
#include "platform/app_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "files/private_folders.h"
#include "platform/portable.h"

namespace sidelane::platform {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view CONFIG_DIR_ERROR = "failed to get config dir";
constexpr std::string_view DATA_DIR_ERROR = "data dir";

// An XDG base variable counts only when it holds an absolute path; relative
// values are to be ignored.
std::optional<fs::path> xdg_base(const EnvLookup& env, std::string_view variable, const std::string& home_fallback,
                                 std::string_view default_under_home) {
  const std::string value = env(variable);
  // A relative value is passed over, so XDG_CONFIG_HOME=cfg with HOME=/home/u gives
  // /home/u/.config.
  if (!value.empty() && fs::path(value).is_absolute()) return fs::path(value);
  std::string home = env("HOME");
  if (home.empty()) home = home_fallback;
  if (home.empty()) return std::nullopt;
  return fs::path(home) / default_under_home;
}

}  // namespace

std::optional<fs::path> xdg_config_home(const EnvLookup& env, const std::string& home_fallback) {
  return xdg_base(env, "XDG_CONFIG_HOME", home_fallback, ".config");
}

AppDirs resolve_app_dirs(const std::optional<fs::path>& portable_base, const EnvLookup& env,
                         const std::string& home_fallback, const fs::path& temp_dir) {
  if (portable_base) {
    const fs::path data = *portable_base / "data";
    return {data, data, data};
  }
  // Both expected fields start as errors and are replaced only when a config root is found. Data
  // shares config's folder, so with HOME=/home/u both become /home/u/.config/sidelane.
  AppDirs dirs{std::unexpected(std::string(CONFIG_DIR_ERROR)), std::unexpected(std::string(DATA_DIR_ERROR)), {}};
  if (auto config = xdg_config_home(env, home_fallback)) {
    dirs.config = *config / APP_ID;
    dirs.data = *config / APP_ID;
  }
  // Logs cannot fail: without a state root they go to <temp>/sidelane, for example /tmp/sidelane
  // when no home is known at all.
  if (auto state = xdg_base(env, "XDG_STATE_HOME", home_fallback, ".local/state"))
    dirs.logs = *state / APP_ID / "logs";
  else
    dirs.logs = temp_dir / APP_ID;
  return dirs;
}

std::string process_env(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  return value ? std::string(value) : std::string();
}

std::string account_home() {
  // Start with a buffer that fits every ordinary entry; grow on ERANGE.
  constexpr std::size_t INITIAL_PWD_BUFFER = 4096;
  std::vector<char> buffer(INITIAL_PWD_BUFFER);
  passwd entry{};
  passwd* found = nullptr;
  // getpwuid_r reports ERANGE when the buffer is too short, so the size doubles from 4096 until
  // the entry fits. Any other result ends the loop, and found stays null when there is no entry or
  // the lookup fails.
  while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
    buffer.resize(buffer.size() * 2);
  return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

std::string home_fallback() {
  // HOME wins wherever it is set, so the password database is asked only
  // when it is not.
  return process_env("HOME").empty() ? account_home() : std::string();
}

AppDirs app_dirs() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  // The log fallback still needs some folder when the temporary-folder lookup fails.
  if (ec) temp = "/tmp";
  return resolve_app_dirs(portable_base(), process_env, home_fallback(), temp);
}

void ensure_dir(const fs::path& dir) { (void)files::create_private_folders(dir); }

}  // namespace sidelane::platform
