// The rule-set and history commands: list_rule_sets, save_rule_set,
// delete_rule_set, add_history, list_history.
#pragma once

#include "commands/app_context.h"
#include "commands/dispatch.h"

namespace sidelane::commands {

void register_store_commands(Dispatcher& dispatcher, AppContext& context);

}  // namespace sidelane::commands
