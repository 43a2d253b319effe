// The entry point of the desktop module: the window, web view and tray live
// in a shared module that the executable loads only when the desktop program
// starts, so `call` and `serve` never load GTK and WebKit.
#include <string>
#include <vector>

#include "host/desktop/desktop_app.h"

extern "C" __attribute__((visibility("default"))) int sidelane_desktop_main(int argc, char** argv) {
  return sidelane::host::desktop::run_desktop(std::vector<std::string>(argv, argv + argc));
}
