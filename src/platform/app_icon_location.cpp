/*
 * Decides how the program's icon is given to the desktop. When the prefix's share folder next to
 * the executable's bin/ is one of the icon search roots, the icon is given by its theme name. When
 * that folder holds the SVG but is not searched, it is given by file path. When the SVG is
 * missing, no icon is given. icon_search_roots lists the roots in XDG data-directory order, and
 * find_app_icon compares each one with that share folder.
 */
#include "platform/app_icon_location.h"

#include <vector>

#include "platform/portable.h"

namespace sidelane::platform {
namespace fs = std::filesystem;
namespace {

// Where <prefix>/share is searched for icon themes when XDG_DATA_DIRS is unset.
constexpr std::string_view DEFAULT_DATA_DIRS = "/usr/local/share:/usr/share";

// The folders whose icons/ the desktop's icon theme searches. Relative
// entries do not count.
std::vector<fs::path> icon_search_roots(const EnvLookup& env, const std::string& home_fallback) {
  std::vector<fs::path> roots;
  // An unset XDG_DATA_HOME reads as an empty, non-absolute path, so it falls through to
  // HOME/.local/share just as a relative value does.
  if (const std::string data_home = env("XDG_DATA_HOME"); fs::path(data_home).is_absolute()) {
    roots.emplace_back(data_home);
  } else {
    std::string home = env("HOME");
    if (home.empty()) home = home_fallback;
    if (!home.empty()) roots.push_back(fs::path(home) / ".local" / "share");
  }
  std::string dirs = env("XDG_DATA_DIRS");
  // Only an empty XDG_DATA_DIRS takes the default; "a:/usr/share" keeps /usr/share and drops the
  // relative a.
  if (dirs.empty()) dirs = DEFAULT_DATA_DIRS;
  std::string_view rest = dirs;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const fs::path entry(rest.substr(0, colon));
    if (entry.is_absolute()) roots.push_back(entry);
    // When find returns npos, substr takes the rest and the loop ends. An empty entry between two
    // colons is not absolute and is skipped.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return roots;
}

}  // namespace

std::string AppIconLocation::entry_value() const {
  if (folder.empty()) return std::string(APP_ICON_NAME);
  return (folder / (std::string(APP_ICON_NAME) + ".svg")).string();
}

std::optional<AppIconLocation> find_app_icon(const fs::path& executable, const EnvLookup& env,
                                             const std::string& home_fallback) {
  // For /opt/sl/bin/sidelane this is /opt/sl/share, and the icon must be
  // /opt/sl/share/icons/hicolor/scalable/apps/sidelane.svg.
  const fs::path share = executable.parent_path().parent_path() / "share";
  const fs::path folder = share / "icons" / "hicolor" / "scalable" / "apps";
  std::error_code ec;
  if (!fs::is_regular_file(folder / (std::string(APP_ICON_NAME) + ".svg"), ec)) return std::nullopt;
  // equivalent sets ec and returns false when a root does not exist, so missing roots simply do
  // not match; ec is never read afterwards.
  for (const fs::path& root : icon_search_roots(env, home_fallback)) {
    // The same folder however it is spelt: links, "..", a trailing slash.
    if (fs::equivalent(root, share, ec)) return AppIconLocation{};
  }
  return AppIconLocation{folder};
}

std::optional<AppIconLocation> app_icon_location() {
  const auto executable = executable_path();
  if (!executable) return std::nullopt;
  // HOME still wins, because icon_search_roots reads it first; account_home only fills in when
  // HOME is empty.
  return find_app_icon(*executable, process_env, account_home());
}

}  // namespace sidelane::platform
