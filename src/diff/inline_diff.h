// Character-level detail for one pair of changed lines.
//
//   auto segs = inline_segments("cat", "cut");
//   // segs.a_segs: {"c",false} {"a",true} {"t",false}
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sidelane::diff {

struct Segment {
  std::string text;
  bool changed = false;
  friend bool operator==(const Segment&, const Segment&) = default;
};

struct InlineSegments {
  std::vector<Segment> a_segs;
  std::vector<Segment> b_segs;
};

// Cuts both lines (UTF-8) into alternating unchanged and changed pieces,
// comparing Unicode scalar values. Never fails.
[[nodiscard]] InlineSegments inline_segments(std::string_view left, std::string_view right);

// How much of two lines inline_segments shows unchanged: twice the unchanged
// characters over the characters of both lines (1 for two empty lines, 0 when
// nothing is shared). Below at_least, where the lengths or the characters'
// counts already prove it, 0 comes back without the character diff.
[[nodiscard]] double line_similarity(std::string_view left, std::string_view right, double at_least = 0);

}  // namespace sidelane::diff
