// Shell actions: open_path and is_portable.
#pragma once

#include "commands/dispatch.h"

namespace sidelane::commands {

void register_service_commands(Dispatcher& dispatcher);

}  // namespace sidelane::commands
