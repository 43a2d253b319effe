#include "commands/registry.h"

#include "commands/text_commands.h"

namespace sidelane::commands {

void register_all_commands(Dispatcher& dispatcher) { register_text_commands(dispatcher); }

}  // namespace sidelane::commands
