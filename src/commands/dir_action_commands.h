// Commands that act on a folder comparison's rows: copy_entries and trash_entries.
#pragma once

#include "commands/dispatch.h"

namespace sidelane::commands {

void register_dir_action_commands(Dispatcher& dispatcher);

}  // namespace sidelane::commands
