// Commands of the three-way merge and of saving its result:
// merge_three, save_merged.
#pragma once

#include <string>

#include "commands/dispatch.h"
#include "commands/json_lines.h"
#include "merge/merge_three.h"

namespace sidelane::commands {

void register_merge_commands(Dispatcher& dispatcher);

[[nodiscard]] std::string merge_result_json(const merge::MergeResult& result);
void write_merge_result(ReplyBuffer& out, const merge::MergeResult& result);

}  // namespace sidelane::commands
