// A window of consecutive lines of one text file, for paging through a file
// instead of loading all of it into the caller.
//
//   auto window = fetch_line_range("big.log", 1000, 50);
//   if (!window) show(window.error());   // "无法读取 big.log: No such file or directory"
//   window->lines                        // at most 50 lines, from line 1000 on
//
// Lines here are the pieces between line feeds, each without a trailing run
// of carriage returns: a text with k line feeds has k + 1 lines, so a final
// line feed gives an empty last line and an empty file has one empty line.
// A lone carriage return does not end a line.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"

namespace sidelane::bigfile {

struct LineWindow {
  std::uint64_t start_line = 0;  // as requested, even beyond the end
  std::vector<std::string> lines;
};

// The lines [start_line, start_line + count) of decoded text that exist;
// the end is computed without overflow.
[[nodiscard]] LineWindow line_window(std::string_view text, std::uint64_t start_line, std::uint64_t count);

// Reads the whole file, detects its encoding and decodes it, then cuts the
// window. The failure is cannot_read, "无法读取 {path}: {cause}".
[[nodiscard]] std::expected<LineWindow, Failure> fetch_line_range(const std::string& path,
                                                                  std::uint64_t start_line,
                                                                  std::uint64_t count);

}  // namespace sidelane::bigfile
