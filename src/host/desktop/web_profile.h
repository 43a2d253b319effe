// Where the browser engine keeps its profile (storage, cache). In portable
// mode it lives in data/webview beside the executable, like everything
// else; otherwise in the engine's default per-user folders.
//
//   WebKitWebContext* context = new_web_context(platform::portable_base());
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>

namespace sidelane::host::desktop {

// The profile folder for a portable base: <base>/data/webview.
[[nodiscard]] std::filesystem::path portable_profile_dir(const std::filesystem::path& portable_base);

// A new context (caller unrefs). Portable: data/webview is created; if that
// fails the engine's default place is used instead.
[[nodiscard]] WebKitWebContext* new_web_context(const std::optional<std::filesystem::path>& portable_base);

}  // namespace sidelane::host::desktop
