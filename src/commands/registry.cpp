/*
 * Fills one dispatcher with every command group, by calling each group's register function in
 * turn.
 */
#include "commands/registry.h"

#include "commands/bigfile_commands.h"
#include "commands/dir_action_commands.h"
#include "commands/dir_commands.h"
#include "commands/merge_commands.h"
#include "commands/patch_commands.h"
#include "commands/service_commands.h"
#include "commands/settings_commands.h"
#include "commands/store_commands.h"
#include "commands/task_commands.h"
#include "commands/text_commands.h"

namespace sidelane::commands {

// Only the settings and store groups receive context. The other groups register with the
// dispatcher alone, so context must outlive the dispatcher for those two groups' sake.
void register_all_commands(Dispatcher& dispatcher, AppContext& context) {
  register_settings_commands(dispatcher, context);
  register_store_commands(dispatcher, context);
  register_service_commands(dispatcher);
  register_text_commands(dispatcher);
  register_patch_commands(dispatcher);
  register_merge_commands(dispatcher);
  register_dir_commands(dispatcher);
  register_dir_action_commands(dispatcher);
  register_bigfile_commands(dispatcher);
  register_task_commands(dispatcher);
}

}  // namespace sidelane::commands
