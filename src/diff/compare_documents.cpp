#include "diff/compare_documents.h"

#include <cstdint>
#include <future>
#include <tuple>
#include <utility>
#include <span>

#include "diff/line_interner.h"
#include "diff/line_pairing.h"
#include "diff/sequence_diff.h"

namespace sidelane::diff {
namespace {

// One side's comparison keys as ids, and the kept position -> file line map
// (empty when every line is kept).
struct SideKeys {
  memory::HugeVector<std::uint32_t> ids;
  std::vector<std::size_t> line_map;
};

// File-line range of a run of kept lines [kept_start, kept_start + kept_len).
struct FileRange {
  std::size_t start = 0;
  std::size_t count = 0;
};

FileRange to_file_range(const SideKeys& side, std::size_t file_lines, std::size_t kept_start,
                        std::size_t kept_len) {
  if (side.line_map.empty() && side.ids.size() == file_lines) return {kept_start, kept_len};
  const auto& m = side.line_map;
  // A block after the last kept line (lines added at the very end of the
  // other side, or a side whose every line is ignored) starts at the side's
  // line count, which keeps it inside the file and after earlier blocks.
  const std::size_t start = kept_start < m.size() ? m[kept_start] : file_lines;
  const std::size_t end = kept_len > 0 ? m[kept_start + kept_len - 1] + 1 : start;
  return {start, end - start};
}

std::vector<InlinePair> inline_detail(const text::LineList& left, const text::LineList& right,
                                      const FileRange& a, const FileRange& b, std::size_t pairs) {
  std::vector<InlinePair> detail;
  if (pairs == 0 || pairs > INLINE_MAX_BLOCK_LINES) return detail;
  detail.reserve(pairs);
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::string_view l = left[a.start + i];
    const std::string_view r = right[b.start + i];
    if (l.size() > INLINE_MAX_LINE_BYTES || r.size() > INLINE_MAX_LINE_BYTES) continue;
    InlineSegments segs = inline_segments(l, r);
    detail.push_back({a.start + i, b.start + i, std::move(segs.a_segs), std::move(segs.b_segs)});
  }
  return detail;
}

// The inline detail of a block with different line counts: its similar line
// pairs, each cut into segments like a pair of a same-count block.
std::vector<InlinePair> similar_pairs_detail(const text::LineList& left, const text::LineList& right,
                                             const FileRange& a, const FileRange& b, InlinePairing& pairing) {
  const auto pairs = pair_similar_lines(left.views().subspan(a.start, a.count), right.views().subspan(b.start, b.count));
  if (!pairs) return {};
  pairing = InlinePairing::Similarity;
  std::vector<InlinePair> detail;
  detail.reserve(pairs->size());
  for (const LinePair& p : *pairs) {
    InlineSegments segs = inline_segments(left[a.start + p.a], right[b.start + p.b]);
    detail.push_back({a.start + p.a, b.start + p.b, std::move(segs.a_segs), std::move(segs.b_segs)});
  }
  return detail;
}

// One side's prepared keys and views of them.
struct KeyedSide {
  PreparedSide prepared;
  std::vector<std::string_view> views;
};

KeyedSide prepare_keys(std::span<const std::string_view> lines, const IgnoreOptions& options,
                       const CompiledRules& rules) {
  KeyedSide side{prepare_side(lines, options, rules), {}};
  side.views.assign(side.prepared.keys.begin(), side.prepared.keys.end());
  return side;
}

// Ids for both sides from one interner. Hashing is most of the work and needs
// no shared state, so the right side is hashed on a second thread.
std::pair<memory::HugeVector<std::uint32_t>, memory::HugeVector<std::uint32_t>> intern_sides(
    std::span<const std::string_view> left, std::span<const std::string_view> right) {
  auto hash_all = [](std::span<const std::string_view> texts) {
    memory::HugeVector<std::uint64_t> hashes;
    hashes.reserve(texts.size());
    for (const std::string_view t : texts) hashes.push_back(LineInterner::hash_text(t));
    return hashes;
  };
  auto right_hashes = std::async(std::launch::async, hash_all, right);
  const memory::HugeVector<std::uint64_t> left_hashes = hash_all(left);
  LineInterner interner(left.size() + right.size());
  memory::HugeVector<std::uint32_t> left_ids = interner.intern_hashed(left, left_hashes);
  memory::HugeVector<std::uint32_t> right_ids = interner.intern_hashed(right, right_hashes.get());
  return {std::move(left_ids), std::move(right_ids)};
}

}  // namespace

std::expected<DiffTextResult, Failure> compare_documents(text::TextDocument left,
                                                         text::TextDocument right,
                                                         const IgnoreOptions& options,
                                                         const DetailOptions& detail) {
  auto rules = CompiledRules::compile(options);
  if (!rules) return std::unexpected(std::move(rules.error()));

  SideKeys a;
  SideKeys b;
  if (options.active()) {
    // Both sides are prepared with the same compiled rules; the right one on
    // a second thread.
    auto right_keys = std::async(std::launch::async, [&] { return prepare_keys(right.lines.views(), options, *rules); });
    KeyedSide ka = prepare_keys(left.lines.views(), options, *rules);
    KeyedSide kb = right_keys.get();
    std::tie(a.ids, b.ids) = intern_sides(ka.views, kb.views);
    a.line_map = std::move(ka.prepared.line_map);
    b.line_map = std::move(kb.prepared.line_map);
  } else {
    std::tie(a.ids, b.ids) = intern_sides(left.lines.views(), right.lines.views());
  }

  const std::vector<DiffOp> ops =
      diff_sequences<std::uint32_t>(std::span<const std::uint32_t>(a.ids), std::span<const std::uint32_t>(b.ids));

  DiffTextResult result;
  result.detail = detail;
  for (const DiffOp& op : ops) {
    if (op.kind != OpKind::Change) continue;
    Hunk hunk;
    hunk.kind = hunk_kind_of(op.a_len, op.b_len);
    const FileRange ra = to_file_range(a, left.lines.size(), op.a_start, op.a_len);
    const FileRange rb = to_file_range(b, right.lines.size(), op.b_start, op.b_len);
    hunk.a_start = ra.start;
    hunk.a_count = ra.count;
    hunk.b_start = rb.start;
    hunk.b_count = rb.count;
    if (op.a_len == op.b_len) {
      hunk.inline_pairs = inline_detail(left.lines, right.lines, ra, rb, op.a_len);
      if (op.a_len <= INLINE_MAX_BLOCK_LINES) hunk.pairing = InlinePairing::Position;
    } else if (detail.pair_similar_lines && op.a_len > 0 && op.b_len > 0) {
      // File ranges, so that with active options ignored lines inside the
      // block can be paired too, as in same-count blocks.
      hunk.inline_pairs = similar_pairs_detail(left.lines, right.lines, ra, rb, hunk.pairing);
    }
    result.hunks.push_back(std::move(hunk));
  }

  result.left = std::move(left.info);
  result.right = std::move(right.info);
  result.left_lines = std::move(left.lines);
  result.right_lines = std::move(right.lines);
  return result;
}

}  // namespace sidelane::diff
