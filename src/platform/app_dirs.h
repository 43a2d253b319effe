// Where the program keeps its files: configuration, database and logs, in
// portable mode under `data` beside the executable, otherwise in the XDG
// per-user folders.
//
//   AppDirs dirs = app_dirs();                     // once at start-up
//   auto config = dirs.config;                     // may hold an error text
//   ensure_dir(*config);                           // failures surface later
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sidelane::platform {

// The application's identifier: names its per-user folders.
inline constexpr std::string_view APP_ID = "sidelane";

struct AppDirs {
  // config.json; the error is "failed to get config dir" when no per-user
  // folder can be found.
  std::expected<std::filesystem::path, std::string> config;
  // sidelane.db; the error is "data dir".
  std::expected<std::filesystem::path, std::string> data;
  // Log files; always resolvable (falls back to the temporary folder).
  std::filesystem::path logs;
};

// Looks up an environment variable; empty when unset.
using EnvLookup = std::function<std::string(std::string_view name)>;

// The folders for a given portable base (nullopt: per-user mode) and
// environment. home_fallback is the account's home folder from the password
// database, used when HOME is unset.
[[nodiscard]] AppDirs resolve_app_dirs(const std::optional<std::filesystem::path>& portable_base,
                                       const EnvLookup& env, const std::string& home_fallback,
                                       const std::filesystem::path& temp_dir);

// The per-user configuration root ($XDG_CONFIG_HOME, else ~/.config), or
// nullopt when neither it nor a home folder can be found.
[[nodiscard]] std::optional<std::filesystem::path> xdg_config_home(const EnvLookup& env,
                                                                   const std::string& home_fallback);

// The folders of this process: its portable mode and its environment.
[[nodiscard]] AppDirs app_dirs();

// The environment of this process.
[[nodiscard]] std::string process_env(std::string_view name);
// The home folder recorded for this process's user; empty when unknown.
[[nodiscard]] std::string account_home();
// account_home() when HOME is unset, else empty: the home_fallback argument
// of the functions above.
[[nodiscard]] std::string home_fallback();

// Creates a folder with its missing parents, each open to the user alone
// (0700); a failure is left for the open or write that follows to report.
void ensure_dir(const std::filesystem::path& dir);

}  // namespace sidelane::platform
