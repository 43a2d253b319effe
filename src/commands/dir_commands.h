// Commands over folders: diff_dirs and batch_report.
#pragma once

#include <string>

#include "commands/dispatch.h"
#include "commands/json_lines.h"
#include "dir/dir_types.h"

namespace sidelane::commands {

void register_dir_commands(Dispatcher& dispatcher);

// The folder-result shape: entries, left_root, right_root, counts, warning.
[[nodiscard]] std::string dir_diff_result_json(const dir::DirDiffResult& result);
void write_dir_diff_result(ReplyBuffer& out, const dir::DirDiffResult& result);
[[nodiscard]] std::string batch_summary_json(const dir::BatchSummary& summary);

}  // namespace sidelane::commands
