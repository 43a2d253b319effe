// The native file choosers behind pick_file, pick_folder and the save dialog
// (`plugin:dialog|save`). A chooser runs on the main loop without blocking
// it: other commands go on while it is open, several may be open at once,
// and the command is answered when the user responds.
//
//   if (is_dialog_command(name)) run_dialog_command(name, body, main_window, reply);
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "commands/command.h"

namespace sidelane::host::desktop {

// The message when a chooser goes away without ever answering.
inline constexpr std::string_view DIALOG_CHANNEL_CLOSED = "对话框通道关闭";

[[nodiscard]] bool is_dialog_command(std::string_view name);

// On the main loop. reply runs exactly once, on the main loop: the chosen
// path as a JSON string, null when cancelled, the shell's plain-string
// message for bad arguments, or DIALOG_CHANNEL_CLOSED.
void run_dialog_command(std::string_view name, const std::string& args_json, GtkWindow* parent,
                        commands::ReplyFn reply);

}  // namespace sidelane::host::desktop
