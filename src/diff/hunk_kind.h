// What a hunk does to the lines it covers, and its name in replies.
//
//   HunkKind kind = hunk_kind_of(0, 3);        // HunkKind::Insert
//   std::string_view name = hunk_kind_name(kind);   // "insert"
#pragma once

#include <cstddef>
#include <string_view>

namespace sidelane::diff {

enum class HunkKind { Insert, Delete, Replace };

// "insert", "delete", "replace".
[[nodiscard]] constexpr std::string_view hunk_kind_name(HunkKind kind) {
  switch (kind) {
    case HunkKind::Insert: return "insert";
    case HunkKind::Delete: return "delete";
    case HunkKind::Replace: return "replace";
  }
  return "replace";
}

// The kind of a change of a_count lines into b_count lines (not both 0).
[[nodiscard]] constexpr HunkKind hunk_kind_of(std::size_t a_count, std::size_t b_count) {
  if (a_count == 0) return HunkKind::Insert;
  if (b_count == 0) return HunkKind::Delete;
  return HunkKind::Replace;
}

}  // namespace sidelane::diff
