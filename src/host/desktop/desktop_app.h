// `sidelane [LEFT RIGHT | BASE LEFT RIGHT]`: the desktop program. One copy
// per user: a later launch hands its arguments to the running copy and exits.
//
//   return run_desktop(argv_as_strings);    // returns when the program ends
#pragma once

#include <string>
#include <vector>

namespace sidelane::host::desktop {

// The messages the program ends with when it cannot start.
inline constexpr const char* BUILD_FAILED = "error while building Sidelane";

// args: the whole command line, program path first. Returns the exit code.
[[nodiscard]] int run_desktop(const std::vector<std::string>& args);

}  // namespace sidelane::host::desktop
