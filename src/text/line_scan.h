// One pass over a text that finds its lines and, on the way, what decides
// its encoding: whether it holds a zero byte and whether it is pure ASCII.
//
//   LineScan scan = scan_lines(text);
//   scan.lines[0]          // views into text, terminators removed
//   scan.counts.crlf       // terminators by kind, for the line-ending style
//   if (scan.ascii) ...    // valid UTF-8 without looking again
//
// Lines end at CRLF, a lone CR or a lone LF; the text after the last
// terminator is a line only when it is not empty. The bytes are tested 64 at
// a time (AVX2 where the processor has it, else SSE2), so a large file is
// read once from memory instead of once per check.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "memory/huge_pages.h"

namespace sidelane::text {

struct TerminatorCounts {
  std::size_t crlf = 0;
  std::size_t lf = 0;
  std::size_t cr = 0;
};

struct LineScan {
  memory::HugeVector<std::string_view> lines;
  TerminatorCounts counts;
  bool has_zero = false;  // a 0x00 byte somewhere
  bool ascii = true;      // no byte at or above 0x80
};

[[nodiscard]] LineScan scan_lines(std::string_view text);

}  // namespace sidelane::text
