// The interface's built files (ui/dist), embedded in the executable at build
// time and served from memory.
//
//   if (auto asset = find_asset("/")) serve(asset->bytes, content_type_for(asset->path));
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace sidelane::host {

struct EmbeddedAsset {
  std::string_view path;  // relative to the interface's root: "index.html", "assets/index-1a2b.js"
  std::span<const unsigned char> bytes;
};

// Every embedded file; defined by the generated embedded_assets.cpp.
[[nodiscard]] std::span<const EmbeddedAsset> embedded_assets();

// The asset a request path names: "/" is the page itself; a path names
// nothing outside the table.
[[nodiscard]] std::optional<EmbeddedAsset> find_asset(std::string_view request_path);

// The Content-Type header value for a file name, by its extension.
[[nodiscard]] std::string_view content_type_for(std::string_view path);

// The page's security policy, sent with every asset as well as written into
// the page itself.
inline constexpr std::string_view PAGE_SECURITY_POLICY =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' sidelane: data:; connect-src 'self' sidelane://localhost";

}  // namespace sidelane::host
