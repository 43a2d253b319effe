// The whole lines two differing byte runs share at their start and at their
// end, so that only the lines between them need decoding and a line diff.
//
//   const EqualLineEnds ends = equal_line_ends(left_bytes, right_bytes, 32);
//   // decode left_bytes.substr(ends.prefix_bytes, size - prefix - ends.suffix_bytes) ...
#pragma once

#include <cstddef>
#include <string_view>

namespace sidelane::bigfile {

// Both runs begin with the same prefix_bytes (prefix_lines whole lines) and
// end with the same suffix_bytes (suffix_lines lines); the two never overlap.
struct EqualLineEnds {
  std::size_t prefix_bytes = 0;
  std::size_t prefix_lines = 0;
  std::size_t suffix_bytes = 0;
  std::size_t suffix_lines = 0;

  bool operator==(const EqualLineEnds&) const = default;
};

// Lines end at 0x0A; both runs must start at a line start. Of the equal end
// lines, margin_lines are left out of the suffix (kept for the caller's
// diff), so that an insertion or deletion still has lines around it.
[[nodiscard]] EqualLineEnds equal_line_ends(std::string_view a, std::string_view b, std::size_t margin_lines);

}  // namespace sidelane::bigfile
