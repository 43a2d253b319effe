// The user's preferences and recently compared pairs, as kept in config.json.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sidelane::config {

// Format version written into new files; nothing is converted by it yet.
inline constexpr std::uint32_t CONFIG_VERSION = 1;
// The home page lists this many recent pairs; older ones are dropped.
inline constexpr std::size_t MAX_RECENT = 20;

struct GeneralPrefs {
  std::string theme = "dark";
  std::optional<std::string> locale = "zh-CN";
  bool auto_start = false;
  bool operator==(const GeneralPrefs&) const = default;
};

struct RecentPair {
  std::string left;
  std::string right;
  std::uint64_t ts = 0;  // whole seconds since 1970-01-01 UTC
  bool operator==(const RecentPair&) const = default;
};

struct WindowState {
  double width = 1280.0;
  double height = 800.0;
  bool maximized = false;
  bool operator==(const WindowState&) const = default;
};

struct AppConfig {
  std::uint32_t config_version = CONFIG_VERSION;
  GeneralPrefs general;
  std::vector<RecentPair> recent;  // newest first
  WindowState window;
  bool operator==(const AppConfig&) const = default;
};

// Puts (left, right) at the front of the recent list with time ts, removing
// an older entry of exactly that pair and anything beyond MAX_RECENT.
void add_recent_pair(AppConfig& config, std::string left, std::string right, std::uint64_t ts);

}  // namespace sidelane::config
