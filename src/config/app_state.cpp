/*
 * Keeps the live config under a mutex and saves it whole on each update, holding the folder lock
 * while it does. Before a change it adopts file text written by another process, unless an earlier
 * failed save left changes only in memory.
 */
#include "config/app_state.h"

#include "config/config_file.h"
#include "config/config_json.h"

namespace sidelane::config {

AppState::AppState(std::filesystem::path config_dir) : m_dir(std::move(config_dir)) {}

std::optional<DamagedConfig> AppState::load_from_disk() {
  std::lock_guard guard(m_mutex);
  ConfigFolderLock folder(m_dir);
  LoadedConfig loaded = load_config_file(m_dir);
  m_live = std::move(loaded.config);
  m_known_text = std::move(loaded.text);
  m_unsaved = false;
  return loaded.damaged;
}

AppConfig AppState::snapshot() const {
  std::lock_guard guard(m_mutex);
  return m_live;
}

AppConfig AppState::update(const std::function<void(AppConfig&)>& change) {
  std::lock_guard guard(m_mutex);
  ConfigFolderLock folder(m_dir);
  // While a failed save is pending, the live record wins over the file so that change is not lost.
  if (!m_unsaved) {
    // Text we have not seen was written by another process: build on it.
    // Unreadable or damaged text is simply overwritten.
    auto text = read_config_text(m_dir);
    if (text && text != m_known_text) {
      if (auto parsed = parse_config(*text)) {
        m_live = std::move(*parsed);
        m_known_text = std::move(text);
      }
    }
  }
  change(m_live);
  std::string text = format_config(m_live);
  if (save_config_file(m_dir, text)) {
    m_known_text = std::move(text);
    m_unsaved = false;
  } else {
    // Stays set until a later save succeeds, so update skips re-reading the file until then.
    m_unsaved = true;
  }
  return m_live;
}

AppConfig AppState::read_from_disk() const {
  ConfigFolderLock folder(m_dir);
  return load_config_file(m_dir).config;
}

}  // namespace sidelane::config
