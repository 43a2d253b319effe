// config.json on disk: reading with the set-aside rule for damaged files, and
// saving through the shared replacement writer (a temporary file beside it,
// renamed over it). Writers in different processes take turns through an
// advisory lock on the configuration folder, which is created private (0700).
//
//   ConfigFolderLock lock(dir);                 // held for a read-modify-write
//   LoadedConfig loaded = load_config_file(dir);
//   auto saved = save_config_file(dir, text);   // error: the cause
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/app_config.h"

namespace sidelane::config {

inline constexpr std::string_view CONFIG_FILE = "config.json";
inline constexpr std::string_view CONFIG_BACKUP_FILE = "config.json.bak";

// An exclusive flock on the folder itself (no extra file beside config.json),
// released when dropped. Without the folder it locks nothing: the read or
// write that follows reports the problem.
class ConfigFolderLock {
 public:
  explicit ConfigFolderLock(const std::filesystem::path& dir);
  ~ConfigFolderLock();
  ConfigFolderLock(const ConfigFolderLock&) = delete;
  ConfigFolderLock& operator=(const ConfigFolderLock&) = delete;

 private:
  int m_fd = -1;
};

// config.json's text when it can be read as UTF-8; nullopt when it is
// missing, unreadable or not UTF-8.
[[nodiscard]] std::optional<std::string> read_config_text(const std::filesystem::path& dir);

// A config.json that did not parse: where its text is now (config.json.bak,
// or config.json itself when the move failed, with the cause).
struct DamagedConfig {
  std::filesystem::path kept_at;
  std::string move_failure;
};

struct LoadedConfig {
  AppConfig config;
  // The text the record came from; nullopt when defaults were used.
  std::optional<std::string> text;
  std::optional<DamagedConfig> damaged;
};

// The load rule: missing or unreadable gives the defaults and touches
// nothing; text that does not parse is moved to config.json.bak (replacing
// an older one) and gives the defaults. Creates the folder first. The caller
// holds the folder lock.
[[nodiscard]] LoadedConfig load_config_file(const std::filesystem::path& dir);

// Whether a file can be created in the folder (creating the folder first):
// a probe file is made and removed. The error is the cause. Permission bits
// alone would not tell for every user, so the probe asks the file system.
[[nodiscard]] std::expected<void, std::string> check_folder_writable(const std::filesystem::path& dir);

// Writes a temporary file beside config.json, flushes it to disk and renames
// it over config.json (files/file_replace.h). The caller holds the folder lock.
[[nodiscard]] std::expected<void, std::string> save_config_file(const std::filesystem::path& dir,
                                                                std::string_view text);

}  // namespace sidelane::config
