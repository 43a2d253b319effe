// Three-way merge of line lists: divides the base into regions that neither
// side touched, that one side changed, that both changed alike, and that
// the sides disagree on.
//
//   auto merged = merge_three_files("base.txt", "left.txt", "right.txt");
//   if (!merged) show(merged.error());     // "无法读取 …" or the binary message
//   for (const MergeRegion& r : merged->merge.regions) { r.kind, r.left_lines, ... }
//
// Regions hold views into the loaded documents, so a result is about the
// size of its region table, not three copies of every line.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_document.h"

namespace sidelane::merge {

enum class RegionKind { Same, AutoLeft, AutoRight, AutoBoth, Conflict };

// "same", "auto_left", "auto_right", "auto_both", "conflict".
[[nodiscard]] std::string_view region_kind_name(RegionKind kind);

using Lines = std::span<const std::string_view>;

// One region of the base. A side without an edit in the region has count 0
// and, as its lines, the region's base lines (which are that side's lines
// there too).
struct MergeRegion {
  RegionKind kind = RegionKind::Same;
  std::size_t base_start = 0;
  std::size_t base_count = 0;
  std::size_t left_start = 0;
  std::size_t left_count = 0;
  std::size_t right_start = 0;
  std::size_t right_count = 0;
  Lines base_lines;
  Lines left_lines;
  Lines right_lines;
};

struct MergeResult {
  std::vector<MergeRegion> regions;  // in base order, covering every base line once
  std::size_t base_count = 0;
  std::size_t left_count = 0;
  std::size_t right_count = 0;
  std::size_t conflict_count = 0;
  std::size_t auto_count = 0;  // auto_left + auto_right + auto_both
};

// Merges the lines of two revisions against their common ancestor, comparing
// lines exactly. The regions view the given spans, which must outlive the
// result. The sequence diff may recurse deeply: run on a deep stack.
[[nodiscard]] MergeResult merge_lines(Lines base, Lines left, Lines right);

// The three loaded documents and their merge; the regions view the
// documents' lines, which stay put when the whole record moves.
struct MergedFiles {
  text::TextDocument base;
  text::TextDocument left;
  text::TextDocument right;
  MergeResult merge;
};

// Loads base, left and right in that order, stopping at the first failure
// (its message is the loader's), then merges them.
[[nodiscard]] std::expected<MergedFiles, Failure> merge_three_files(const std::string& base_path,
                                                                    const std::string& left_path,
                                                                    const std::string& right_path);

}  // namespace sidelane::merge
