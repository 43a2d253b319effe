/*
 * Maintains the recent-pair list, newest first and never longer than MAX_RECENT.
 */
#include "config/app_config.h"

#include <algorithm>

namespace sidelane::config {

void add_recent_pair(AppConfig& config, std::string left, std::string right, std::uint64_t ts) {
  auto& recent = config.recent;
  // Erasing first lets a repeated pair move to the front instead of appearing twice.
  std::erase_if(recent, [&](const RecentPair& p) { return p.left == left && p.right == right; });
  recent.insert(recent.begin(), RecentPair{std::move(left), std::move(right), ts});
  if (recent.size() > MAX_RECENT) recent.resize(MAX_RECENT);
}

}  // namespace sidelane::config
