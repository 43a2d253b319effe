// Every command the back end answers, registered into one dispatcher.
#pragma once

#include "commands/app_context.h"
#include "commands/dispatch.h"

namespace sidelane::commands {

// context holds the configuration and the database for the UI-thread
// commands; it must outlive the dispatcher.
void register_all_commands(Dispatcher& dispatcher, AppContext& context);

}  // namespace sidelane::commands
