// The live configuration behind one lock, and the only writer of config.json.
//
//   AppState state(config_dir);        // defaults until load_from_disk()
//   state.load_from_disk();            // start-up
//   AppConfig now = state.snapshot();
//   AppConfig after = state.update([&](AppConfig& c) { c.window = w; });
//
// Every change is saved whole. A save that fails is not reported; the live
// record keeps the change and the next successful save writes it.
//
// Another process (a second `sidelane call`) may write config.json too. A
// change therefore runs under the folder lock and, when the file holds text
// this process neither read nor wrote and no change of ours is waiting to be
// saved, starts from the file's record, so neither writer's change is lost.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "config/app_config.h"
#include "config/config_file.h"

namespace sidelane::config {

class AppState {
 public:
  explicit AppState(std::filesystem::path config_dir);

  // Replaces the live record by the file's (the load rule of config_file.h);
  // tells where a damaged file was set aside.
  std::optional<DamagedConfig> load_from_disk();

  // A copy of the live record.
  [[nodiscard]] AppConfig snapshot() const;

  // Applies change to the live record, saves it and returns a copy.
  AppConfig update(const std::function<void(AppConfig&)>& change);

  // The file's record by the load rule, leaving the live record alone.
  [[nodiscard]] AppConfig read_from_disk() const;

  [[nodiscard]] const std::filesystem::path& config_dir() const { return m_dir; }

 private:
  const std::filesystem::path m_dir;
  mutable std::mutex m_mutex;
  AppConfig m_live;
  // The file's text as this process last read or wrote it.
  std::optional<std::string> m_known_text;
  // A change whose save failed is only in memory.
  bool m_unsaved = false;
};

}  // namespace sidelane::config
