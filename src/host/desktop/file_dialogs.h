// The native file choosers behind pick_file, pick_folder and the save dialog
// (`plugin:dialog|save`). A chooser runs on the main loop without blocking
// it: other commands go on while it is open, several may be open at once,
// and the command is answered when the user responds.
//
//   register_dialog_commands(dispatcher, [&] { return main_window; });
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

#include "commands/dispatch.h"

namespace sidelane::host::desktop {

// Adds pick_file, pick_folder and the save dialog, which answer later on
// the main loop, exactly once: the chosen path as a JSON string, null when
// cancelled, the shell's plain-string message for bad arguments, or
// commands::DIALOG_CHANNEL_CLOSED. parent: the window the choosers belong
// to, asked each time (may return nullptr).
void register_dialog_commands(commands::Dispatcher& dispatcher, std::function<GtkWindow*()> parent);

}  // namespace sidelane::host::desktop
