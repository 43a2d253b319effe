// Commands of the three-way merge and of saving and paging text:
// merge_three, save_merged, fetch_range.
#pragma once

#include <string>

#include "bigfile/fetch_range.h"
#include "commands/dispatch.h"
#include "commands/json_lines.h"
#include "merge/merge_three.h"

namespace sidelane::commands {

void register_merge_commands(Dispatcher& dispatcher);

[[nodiscard]] std::string merge_result_json(const merge::MergeResult& result);
void write_merge_result(ReplyBuffer& out, const merge::MergeResult& result);
[[nodiscard]] std::string line_window_json(const bigfile::LineWindow& window);

}  // namespace sidelane::commands
