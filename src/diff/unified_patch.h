// A unified patch of two texts from the hunks of their comparison.
//
//   std::string patch = unified_patch({"a.txt", left_lines}, {"a.txt", right_lines}, result.hunks, 3);
//   // --- a/a.txt
//   // +++ b/a.txt
//   // @@ -1,4 +1,4 @@ ...
//
// The lines are given as written, each with its own terminator ("\r\n",
// "\n"), so the patch keeps every line's ending; a side's last line without
// one is followed by "\ No newline at end of file". Context lines are the
// left side's, so the patch applies to the left text; it gives the right
// text exactly when every line outside the hunks is byte for byte the same
// on both sides (the lines, terminators included, were what was compared).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "diff/compare_documents.h"

namespace sidelane::diff {

inline constexpr std::size_t PATCH_DEFAULT_CONTEXT = 3;
inline constexpr std::size_t PATCH_MAX_CONTEXT = 20;

struct PatchSide {
  std::string name;  // shown after "a/" or "b/"
  std::span<const std::string_view> lines;
};

// Hunks closer than twice the context share one patch hunk. No hunks give
// an empty patch, headers included.
[[nodiscard]] std::string unified_patch(const PatchSide& left, const PatchSide& right, std::span<const Hunk> hunks,
                                        std::size_t context);

}  // namespace sidelane::diff
