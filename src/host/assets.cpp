/*
 * Looks up the embedded interface files by request path, and picks a Content-Type for a file name
 * by its extension. Both scan a small fixed table in order, so the first match wins.
 */
#include "host/assets.h"

#include <array>
#include <utility>

namespace sidelane::host {

std::optional<EmbeddedAsset> find_asset(std::string_view request_path) {
  std::string_view path = request_path;
  // An empty path and a lone "/" both name the page. Otherwise one leading slash is dropped, so
  // "/app.js" is compared with the table entry "app.js".
  if (path.empty() || path == "/") path = "index.html";
  else if (path.front() == '/') path.remove_prefix(1);
  for (const EmbeddedAsset& asset : embedded_assets())
    if (asset.path == path) return asset;
  return std::nullopt;
}

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> TYPES{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".json", "application/json; charset=utf-8"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  for (const auto& [ext, type] : TYPES)
    if (path.size() > ext.size() && path.ends_with(ext)) return type;
  return "application/octet-stream";
}

}  // namespace sidelane::host
