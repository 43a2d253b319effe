// Commands of the large-file and binary comparisons and of paging their
// files: diff_big, diff_binary, fetch_bytes, fetch_range.
#pragma once

#include <string>

#include "bigfile/big_compare.h"
#include "bigfile/binary_compare.h"
#include "bigfile/fetch_range.h"
#include "commands/dispatch.h"

namespace sidelane::commands {

void register_bigfile_commands(Dispatcher& dispatcher);

[[nodiscard]] std::string big_diff_result_json(const bigfile::BigDiffResult& result);
[[nodiscard]] std::string binary_diff_result_json(const bigfile::BinaryDiffResult& result);
[[nodiscard]] std::string line_window_json(const bigfile::LineWindow& window);

}  // namespace sidelane::commands
