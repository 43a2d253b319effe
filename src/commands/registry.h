// Every command the back end answers, registered into one dispatcher.
#pragma once

#include "commands/dispatch.h"

namespace sidelane::commands {

void register_all_commands(Dispatcher& dispatcher);

}  // namespace sidelane::commands
