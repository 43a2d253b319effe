// make_patch: the unified patch of two sides, each a file or given text.
#pragma once

#include "commands/dispatch.h"

namespace sidelane::commands {

void register_patch_commands(Dispatcher& dispatcher);

}  // namespace sidelane::commands
