#include "merge/merge_three.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "diff/line_interner.h"
#include "diff/sequence_diff.h"

namespace sidelane::merge {
namespace {

enum class Side : std::uint8_t { Left, Right };  // left sorts first

// One change of one side against the base.
struct SideEdit {
  std::size_t base_start = 0;
  std::size_t base_len = 0;  // 0 for a pure insertion
  std::size_t side_start = 0;
  std::size_t side_len = 0;  // 0 for a pure deletion
  Side side = Side::Left;
};

// Walks an edit script keeping a base and a side position; every Change is
// one edit at the positions reached so far.
void append_edits(const std::vector<diff::DiffOp>& ops, Side side, std::vector<SideEdit>& out) {
  std::size_t base_pos = 0;
  std::size_t side_pos = 0;
  for (const diff::DiffOp& op : ops) {
    if (op.kind == diff::OpKind::Change) out.push_back({base_pos, op.a_len, side_pos, op.b_len, side});
    base_pos += op.a_len;
    side_pos += op.b_len;
  }
}

// What one side did inside a cluster.
struct SideSpan {
  bool edited = false;
  std::ptrdiff_t growth = 0;  // sum of side_len - base_len over its edits
};

// One side's part of a cluster's region.
struct SidePart {
  std::size_t start = 0;
  std::size_t count = 0;
  Lines lines;
};

// Moves a side across a cluster: with edits it takes its own version of the
// whole base span; without, it shows the base lines and keeps its place in
// step with the base.
SidePart take_side(const SideSpan& span, Lines side_lines, Lines base_lines, std::size_t& pos) {
  SidePart part{pos, 0, base_lines};
  if (span.edited) {
    const auto n = static_cast<std::ptrdiff_t>(base_lines.size()) + span.growth;
    assert(n >= 0 && pos + static_cast<std::size_t>(n) <= side_lines.size() && "side span outside the side");
    part.count = static_cast<std::size_t>(n);
    part.lines = side_lines.subspan(pos, part.count);
    pos += part.count;
  } else {
    pos += base_lines.size();
  }
  return part;
}

[[nodiscard]] bool same_texts(Lines a, Lines b) { return std::ranges::equal(a, b); }

}  // namespace

std::string_view region_kind_name(RegionKind kind) {
  switch (kind) {
    case RegionKind::Same: return "same";
    case RegionKind::AutoLeft: return "auto_left";
    case RegionKind::AutoRight: return "auto_right";
    case RegionKind::AutoBoth: return "auto_both";
    case RegionKind::Conflict: return "conflict";
  }
  return "same";
}

MergeResult merge_lines(Lines base, Lines left, Lines right) {
  // One interner for all three so that equal texts get one id everywhere.
  // Sized for one file's lines: revisions share most lines with the base,
  // and a table three times larger than needed only adds cache misses; the
  // interner grows when the sides are mostly new text.
  diff::LineInterner interner(std::max({base.size(), left.size(), right.size()}));
  const memory::HugeVector<std::uint32_t> base_ids = interner.intern_all(base);
  std::vector<SideEdit> edits;
  {
    const memory::HugeVector<std::uint32_t> left_ids = interner.intern_all(left);
    append_edits(diff::diff_sequences<std::uint32_t>(base_ids, left_ids), Side::Left, edits);
  }
  {
    const memory::HugeVector<std::uint32_t> right_ids = interner.intern_all(right);
    append_edits(diff::diff_sequences<std::uint32_t>(base_ids, right_ids), Side::Right, edits);
  }
  // Each script is already in base order; the stable sort interleaves them
  // so that, at equal keys, left stays before right.
  std::ranges::stable_sort(edits, [](const SideEdit& a, const SideEdit& b) {
    if (a.base_start != b.base_start) return a.base_start < b.base_start;
    if (a.base_len != b.base_len) return a.base_len < b.base_len;
    return a.side < b.side;
  });

  MergeResult result;
  result.base_count = base.size();
  result.left_count = left.size();
  result.right_count = right.size();

  std::size_t base_pos = 0;
  std::size_t left_pos = 0;
  std::size_t right_pos = 0;
  // Lines that neither side touched, up to base line `until`.
  auto emit_same = [&](std::size_t until) {
    if (base_pos >= until) return;
    const std::size_t n = until - base_pos;
    result.regions.push_back({RegionKind::Same, base_pos, n, left_pos, n, right_pos, n, base.subspan(base_pos, n),
                              left.subspan(left_pos, n), right.subspan(right_pos, n)});
    base_pos += n;
    left_pos += n;
    right_pos += n;
  };

  std::size_t next = 0;
  while (next < edits.size()) {
    const std::size_t start = edits[next].base_start;
    std::size_t end = start + edits[next].base_len;
    SideSpan spans[2];
    // An edit that begins exactly where the cluster ends joins it: changes
    // that touch on the base cannot be taken independently.
    for (; next < edits.size() && edits[next].base_start <= end; ++next) {
      const SideEdit& e = edits[next];
      end = std::max(end, e.base_start + e.base_len);
      SideSpan& span = spans[static_cast<int>(e.side)];
      span.edited = true;
      span.growth += static_cast<std::ptrdiff_t>(e.side_len) - static_cast<std::ptrdiff_t>(e.base_len);
    }
    emit_same(start);

    MergeRegion region;
    region.base_start = start;
    region.base_count = end - start;
    region.base_lines = base.subspan(start, end - start);
    const SideSpan& l = spans[static_cast<int>(Side::Left)];
    const SideSpan& r = spans[static_cast<int>(Side::Right)];
    const SidePart left_part = take_side(l, left, region.base_lines, left_pos);
    const SidePart right_part = take_side(r, right, region.base_lines, right_pos);
    region.left_start = left_part.start;
    region.left_count = left_part.count;
    region.left_lines = left_part.lines;
    region.right_start = right_part.start;
    region.right_count = right_part.count;
    region.right_lines = right_part.lines;
    if (l.edited && r.edited) {
      region.kind = same_texts(region.left_lines, region.right_lines) ? RegionKind::AutoBoth : RegionKind::Conflict;
    } else {
      region.kind = l.edited ? RegionKind::AutoLeft : RegionKind::AutoRight;
    }
    if (region.kind == RegionKind::Conflict) ++result.conflict_count;
    else ++result.auto_count;
    result.regions.push_back(region);
    base_pos = end;
  }
  emit_same(base.size());
  return result;
}

std::expected<MergedFiles, Failure> merge_three_files(const std::string& base_path, const std::string& left_path,
                                                      const std::string& right_path) {
  auto base = text::load_text_document(base_path);
  if (!base) return std::unexpected(std::move(base.error()));
  auto left = text::load_text_document(left_path);
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = text::load_text_document(right_path);
  if (!right) return std::unexpected(std::move(right.error()));

  // The documents move into the record first, so the regions view lines
  // already at their final place.
  MergedFiles files{std::move(*base), std::move(*left), std::move(*right), {}};
  files.merge = merge_lines(files.base.lines.views(), files.left.lines.views(), files.right.lines.views());
  return files;
}

}  // namespace sidelane::merge
