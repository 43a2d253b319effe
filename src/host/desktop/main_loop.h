// Handing work to the GTK main loop (the user-interface thread) from any
// thread: worker replies, dialog results, notifications.
//
//   post_to_main_loop([reply = std::move(reply), out]() { reply(out); });
#pragma once

#include <functional>

namespace sidelane::host::desktop {

// Runs job once on the default main context, after the current dispatch.
void post_to_main_loop(std::function<void()> job);

}  // namespace sidelane::host::desktop
