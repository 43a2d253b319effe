/*
 * Makes the WebKit context. With a portable base, a website data manager is rooted in data/webview
 * with a cache subfolder. Otherwise the engine's default context is used.
 */
#include "host/desktop/web_profile.h"

namespace sidelane::host::desktop {
namespace fs = std::filesystem;

fs::path portable_profile_dir(const fs::path& portable_base) { return portable_base / "data" / "webview"; }

WebKitWebContext* new_web_context(const std::optional<fs::path>& portable_base) {
  if (portable_base) {
    const fs::path profile = portable_profile_dir(*portable_base);
    std::error_code ec;
    fs::create_directories(profile, ec);
    // If the folder cannot be created, falls through to the default context instead of failing.
    if (!ec) {
      const std::string data = profile.string();
      const std::string cache = (profile / "cache").string();
      WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
          "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
      WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
      g_object_unref(manager);
      return context;
    }
  }
  return webkit_web_context_new();
}

}  // namespace sidelane::host::desktop
