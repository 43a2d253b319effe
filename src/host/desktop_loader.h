// Starts the desktop program from the module embedded in the executable.
//
//   return run_desktop_module(argc, argv);
//
// GTK and WebKit start threads and register types as soon as they are
// loaded: kept out of the executable itself, they cost `call` and `serve`
// nothing. The module travels inside the executable and is loaded from an
// anonymous in-memory file, so no file sits beside the program.
#pragma once

namespace sidelane::host {

// Returns the desktop program's exit code, or 1 when the module cannot be
// loaded (the reason is printed on standard error).
[[nodiscard]] int run_desktop_module(int argc, char** argv);

}  // namespace sidelane::host
