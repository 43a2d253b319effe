// Portable mode: a regular file named `sidelane.portable` beside the
// executable keeps every file of the program in `data` next to it.
//
//   if (auto base = portable_base()) { /* files under *base / "data" */ }
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace sidelane::platform {

inline constexpr std::string_view PORTABLE_MARKER = "sidelane.portable";

// The portable base for an executable path: its folder when the marker there
// is neither a directory nor a symbolic link (the link itself is examined,
// not its target). nullopt when the path has no parent folder.
[[nodiscard]] std::optional<std::filesystem::path> detect_portable_base(const std::filesystem::path& executable);

// The running executable's path, from /proc/self/exe; nullopt when unknown.
[[nodiscard]] std::optional<std::filesystem::path> executable_path();

// This process's portable base, decided on first use and kept for the rest
// of the run: creating or deleting the marker later changes nothing.
[[nodiscard]] const std::optional<std::filesystem::path>& portable_base();

[[nodiscard]] inline bool is_portable() { return portable_base().has_value(); }

}  // namespace sidelane::platform
