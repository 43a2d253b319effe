#include "bigfile/big_compare.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "bigfile/chunk_index.h"
#include "bigfile/equal_line_ends.h"
#include "bigfile/mapped_file.h"
#include "diff/compare_documents.h"
#include "diff/line_interner.h"
#include "diff/sequence_diff.h"
#include "memory/mapping_guard.h"
#include "text/text_document.h"

namespace sidelane::bigfile {
namespace {

// Enough bytes at the start of a stretch to recognise any byte-order mark.
constexpr std::size_t BOM_PEEK_BYTES = 3;
// Shared last lines kept in the diff of a stretch's middle, so that an
// insertion or deletion there still meets a differing line on both sides.
constexpr std::size_t EQUAL_END_MARGIN_LINES = 32;
// A stretch too large for a line diff is split at a shared line at most
// this often in a row before it is reported coarsely.
constexpr std::size_t MAX_SPLIT_DEPTH = 32;
// The first search for the right side's copy of a line looks this far
// either way of where it is expected, then twice as far, and so on.
constexpr std::size_t SPLIT_SEARCH_BYTES = 64 * 1024;

// One opened, indexed file.
struct Side {
  MappedFile file;
  ChunkIndex index;
  std::string label;
  encoding::Encoding decoder = encoding::Encoding::Utf8;
};

// A run of chunks of one side: its file lines and bytes.
struct Stretch {
  std::size_t first_chunk = 0;
  std::size_t chunk_count = 0;
  std::uint64_t first_line = 0;
  std::uint64_t lines = 0;
  ByteRange bytes;
};

// An empty run sits before chunk `first` or, past the last chunk, at the end.
Stretch stretch_of(const Side& side, std::size_t first, std::size_t count) {
  const auto& chunks = side.index.chunks;
  Stretch s{first, count, 0, 0, {}};
  if (count == 0) {
    s.first_line = first < chunks.size() ? chunks[first].first_line : side.index.total_lines;
    return s;
  }
  const LineChunk& head = chunks[first];
  const LineChunk& tail = chunks[first + count - 1];
  s.first_line = head.first_line;
  s.lines = tail.first_line + tail.lines - head.first_line;
  s.bytes = {head.bytes.start, tail.bytes.end};
  return s;
}

Failure open_failure(const std::string& path, const MapFailure& failure) {
  std::string message = failure.stage == MapFailure::Stage::Open ? fmt::format("无法打开 {}：{}", path, failure.cause)
                                                                 : fmt::format("内存映射失败 {}: {}", path, failure.cause);
  return Failure(text::read_failure_kind(failure.cause), std::move(message), {{"path", path}, {"cause", failure.cause}});
}

// A file written to while mapped: truncation would have been a crash, any
// other change makes what was read inconsistent.
Failure changed_failure(const std::string& path) {
  return Failure(FailureKind::FileChanged, fmt::format("内存映射失败 {}: 文件在对比过程中被修改", path), {{"path", path}});
}

class BigComparer {
 public:
  BigComparer(Side& left, Side& right, const diff::IgnoreOptions& options, const diff::CompiledRules& rules,
              const BigCompareLimits& limits, const PhaseObserver& observer, tasks::Progress* progress)
      : m_left(left),
        m_right(right),
        m_options(options),
        m_rules(rules),
        m_limits(limits),
        m_observer(observer),
        m_progress(progress) {}

  // False when a file shrank under a read or the run was cancelled; the
  // caller tells which and names the file.
  [[nodiscard]] bool run(const PieceScan& scan, BigDiffResult& out) {
    announce(BigPhase::ChunkDiff);
    auto ops = confirm_equal_ops(diff::diff_sequences<Fingerprint, FingerprintHash>(
                                     std::span<const Fingerprint>(scan.left), std::span<const Fingerprint>(scan.right)),
                                 scan, m_left.file, m_left.index.ranges, m_right.file, m_right.index.ranges,
                                 m_progress);
    if (!ops || !join_shifted_changes(*ops)) return false;
    tasks::begin_phase(m_progress, "diff", ops->size());
    for (const diff::DiffOp& op : *ops) {
      if (tasks::is_cancelled(m_progress)) return false;
      tasks::advance(m_progress);
      const Stretch sa = stretch_of(m_left, op.a_start, op.a_len);
      const Stretch sb = stretch_of(m_right, op.b_start, op.b_len);
      if (op.kind == diff::OpKind::Equal) {
        out.same_ranges.push_back({sa.first_line, sa.lines, sb.first_line, sb.lines});
      } else if (!compare_stretch(sa, sb, out)) {
        return false;
      }
    }
    return true;
  }

 private:
  void announce(BigPhase phase) const {
    if (m_observer) m_observer(phase);
  }

  // Content that repeats can align chunks a copy or more apart: after an
  // edit that shifts the bytes, the right file's chunks cut the repeated
  // text elsewhere than the left file's, until some later run happens to
  // match an earlier copy. The chunk diff then reports a copy inserted at
  // the edit and one deleted further on, each thousands of lines, where the
  // files differ in a line. A change that adds bytes on one side followed,
  // after a run of equal chunks, by one that adds them on the other is
  // therefore joined into one stretch when the lines between the equal
  // ends of the joined stretch are fewer than those of the two apart.
  // False when a file shrank under a read.
  [[nodiscard]] bool join_shifted_changes(std::vector<diff::DiffOp>& ops) const {
    if (!m_limits.trim_equal_line_ends || !keeps_byte_lines(m_left.decoder) ||
        !keeps_byte_lines(m_right.decoder)) {
      return true;
    }
    std::vector<diff::DiffOp> joined_ops;
    joined_ops.reserve(ops.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
      diff::DiffOp op = ops[i];
      while (op.kind == diff::OpKind::Change && i + 2 < ops.size() && ops[i + 2].kind == diff::OpKind::Change &&
             shifts_opposite(op, ops[i + 2])) {
        const diff::DiffOp& next = ops[i + 2];
        const diff::DiffOp joined = diff::change_op(op.a_start, next.a_start + next.a_len - op.a_start, op.b_start,
                                                    next.b_start + next.b_len - op.b_start);
        // A stretch opening with a byte-order mark is not trimmed: keep it apart.
        StretchDecoder da;
        StretchDecoder db;
        if (!decoder_of(m_left, stretch_of(m_left, joined.a_start, joined.a_len), da) ||
            !decoder_of(m_right, stretch_of(m_right, joined.b_start, joined.b_len), db)) {
          return false;
        }
        if (da.skip != 0 || db.skip != 0) break;
        std::uint64_t apart = 0;
        std::uint64_t together = 0;
        if (!differing_lines(op, apart) || !differing_lines(next, apart) || !differing_lines(joined, together)) {
          return false;
        }
        if (together >= apart) break;
        op = joined;
        i += 2;
      }
      joined_ops.push_back(op);
    }
    ops = std::move(joined_ops);
    return true;
  }

  [[nodiscard]] std::int64_t byte_growth(const diff::DiffOp& op) const {
    const Stretch sa = stretch_of(m_left, op.a_start, op.a_len);
    const Stretch sb = stretch_of(m_right, op.b_start, op.b_len);
    return static_cast<std::int64_t>(sb.bytes.end - sb.bytes.start) -
           static_cast<std::int64_t>(sa.bytes.end - sa.bytes.start);
  }

  [[nodiscard]] bool shifts_opposite(const diff::DiffOp& first, const diff::DiffOp& second) const {
    const std::int64_t a = byte_growth(first);
    const std::int64_t b = byte_growth(second);
    return (a > 0 && b < 0) || (a < 0 && b > 0);
  }

  // Adds the lines of both sides of a change that lie between its equal ends.
  [[nodiscard]] bool differing_lines(const diff::DiffOp& op, std::uint64_t& lines) const {
    const Stretch sa = stretch_of(m_left, op.a_start, op.a_len);
    const Stretch sb = stretch_of(m_right, op.b_start, op.b_len);
    EqualLineEnds ends;
    if (!equal_ends_of(sa, sb, 0, ends)) return false;
    lines += inner(sa, ends).lines + inner(sb, ends).lines;
    return true;
  }

  static void add_coarse(const Stretch& sa, const Stretch& sb, BigDiffResult& out) {
    BigHunk hunk;
    hunk.kind = diff::HunkKind::Replace;
    hunk.a_start = sa.first_line;
    hunk.a_count = sa.lines;
    hunk.b_start = sb.first_line;
    hunk.b_count = sb.lines;
    out.hunks.push_back(std::move(hunk));
    out.warning = std::string(COARSE_WARNING);
  }

  // The decoder of a stretch, which a byte-order mark at its start overrides.
  [[nodiscard]] bool decoder_of(const Side& side, const Stretch& s, StretchDecoder& decoder) const {
    char head[BOM_PEEK_BYTES] = {};
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(BOM_PEEK_BYTES, s.bytes.end - s.bytes.start));
    const char* source = side.file.bytes().data() + s.bytes.start;
    if (n > 0 && memory::run_guarded([&] { std::memcpy(head, source, n); }) != nullptr) return false;
    decoder = stretch_decoder(std::string_view(head, n), side.decoder);
    return true;
  }

  [[nodiscard]] bool too_large(const Stretch& sa, const Stretch& sb, bool counts_known) const {
    const std::uint64_t bytes = (sa.bytes.end - sa.bytes.start) + (sb.bytes.end - sb.bytes.start);
    return bytes > m_limits.max_region_bytes || (counts_known && sa.lines + sb.lines > m_limits.max_region_lines);
  }

  [[nodiscard]] bool compare_stretch(const Stretch& sa, const Stretch& sb, BigDiffResult& out) {
    StretchDecoder da;
    StretchDecoder db;
    if (!decoder_of(m_left, sa, da) || !decoder_of(m_right, sb, db)) return false;
    // Where decoding keeps the byte line model, the chunk line counts are the
    // decoded counts, and an oversized stretch is known before decoding it.
    const bool counts_known = keeps_byte_lines(da.encoding) && keeps_byte_lines(db.encoding);
    if (counts_known && da.skip == 0 && db.skip == 0 && m_limits.trim_equal_line_ends) {
      return compare_between_equal_ends(sa, sb, da, db, out);
    }
    if (too_large(sa, sb, counts_known)) {
      add_coarse(sa, sb, out);
      return true;
    }
    announce(BigPhase::Decode);
    if (!read_range(m_left.file, sa.bytes, m_raw_a) || !read_range(m_right.file, sb.bytes, m_raw_b)) return false;
    return diff_decoded(sa, sb, da, db, out);
  }

  // Decodes the bytes read for sa and sb and diffs their lines, or reports
  // them coarsely when they hold too many lines.
  [[nodiscard]] bool diff_decoded(const Stretch& sa, const Stretch& sb, const StretchDecoder& da,
                                  const StretchDecoder& db, BigDiffResult& out) {
    StretchText ta;
    StretchText tb;
    decode_lines(m_raw_a, da, ta);
    decode_lines(m_raw_b, db, tb);
    if (ta.lines.size() + tb.lines.size() > m_limits.max_region_lines) {
      add_coarse(sa, sb, out);
      announce(BigPhase::ChunkDiff);
      return true;
    }

    announce(BigPhase::LineDiff);
    diff::LineInterner interner(ta.lines.size() + tb.lines.size());
    const LineKeys a = line_keys(ta, interner);
    const LineKeys b = line_keys(tb, interner);
    add_line_hunks(sa.first_line, sb.first_line, ta, tb, diff_ids(a, b), out);
    announce(BigPhase::ChunkDiff);
    return true;
  }

  // The part of a stretch between the equal lines at its ends.
  static Stretch inner(const Stretch& s, const EqualLineEnds& ends) {
    Stretch middle = s;
    middle.first_line += ends.prefix_lines;
    middle.lines -= ends.prefix_lines + ends.suffix_lines;
    middle.bytes = {s.bytes.start + ends.prefix_bytes, s.bytes.end - ends.suffix_bytes};
    return middle;
  }

  // The equal whole lines at both ends of two stretches, found in the
  // mapping without copying them; false when a file shrank under the read.
  [[nodiscard]] bool equal_ends_of(const Stretch& sa, const Stretch& sb, std::size_t margin_lines,
                                   EqualLineEnds& ends) const {
    const std::string_view a = m_left.file.bytes().substr(sa.bytes.start, sa.bytes.end - sa.bytes.start);
    const std::string_view b = m_right.file.bytes().substr(sb.bytes.start, sb.bytes.end - sb.bytes.start);
    return memory::run_guarded([&] { ends = equal_line_ends(a, b, margin_lines); }) == nullptr;
  }

  // Splits two stretches at the line that starts after the middle of the
  // left one and, of its copies that start a line on the right, the one
  // nearest the same share of the right stretch. halves gets the left and
  // right stretches before that line, then from it on; split stays false
  // when the right stretch holds no such line. False when a file shrank
  // under the read.
  [[nodiscard]] bool split_at_shared_line(const Stretch& sa, const Stretch& sb, std::array<Stretch, 4>& halves,
                                          bool& split) const {
    const std::string_view a = m_left.file.bytes().substr(sa.bytes.start, sa.bytes.end - sa.bytes.start);
    const std::string_view b = m_right.file.bytes().substr(sb.bytes.start, sb.bytes.end - sb.bytes.start);
    std::size_t at_a = 0;
    std::size_t at_b = 0;
    std::uint64_t lines_a = 0;
    std::uint64_t lines_b = 0;
    const void* fault = memory::run_guarded([&] {
      const std::size_t start = a.find('\n', a.size() / 2) + 1;
      const std::size_t end = a.find('\n', start);
      if (start == 0 || end == std::string_view::npos || b.empty()) return;
      const std::string_view line = a.substr(start, end + 1 - start);
      const std::size_t expected = static_cast<std::size_t>(static_cast<double>(start) / static_cast<double>(a.size()) *
                                                            static_cast<double>(b.size()));
      std::size_t best = std::string_view::npos;
      for (std::size_t reach = SPLIT_SEARCH_BYTES; best == std::string_view::npos; reach *= 2) {
        const std::size_t from = expected > reach ? expected - reach : 0;
        const std::size_t to = std::min(b.size(), expected + reach + line.size());
        for (std::size_t hit = b.find(line, from); hit != std::string_view::npos && hit + line.size() <= to;
             hit = b.find(line, hit + 1)) {
          if (hit != 0 && b[hit - 1] != '\n') continue;
          const auto distance = [&](std::size_t x) { return x > expected ? x - expected : expected - x; };
          if (best == std::string_view::npos || distance(hit) < distance(best)) best = hit;
        }
        if (from == 0 && to == b.size()) break;
      }
      if (best == std::string_view::npos) return;
      at_a = start;
      at_b = best;
      lines_a = count_line_feeds(a.substr(0, at_a));
      lines_b = count_line_feeds(b.substr(0, at_b));
      split = true;
    });
    if (fault != nullptr) return false;
    if (!split) return true;
    const auto cut = [](const Stretch& s, std::size_t at, std::uint64_t lines, Stretch& before, Stretch& after) {
      before = s;
      before.lines = lines;
      before.bytes.end = s.bytes.start + at;
      after = s;
      after.first_line = s.first_line + lines;
      after.lines = s.lines - lines;
      after.bytes.start = s.bytes.start + at;
    };
    cut(sa, at_a, lines_a, halves[0], halves[2]);
    cut(sb, at_b, lines_b, halves[1], halves[3]);
    return true;
  }

  // Whether the halves of a split, their own equal ends dropped, hold at
  // least an eighth fewer differing lines than the whole. A line shared by
  // chance (a blank line in two unrelated texts) frees next to nothing, and
  // splitting there would only trade one coarse hunk for line hunks of
  // everything. False when a file shrank under the read.
  [[nodiscard]] bool split_narrows(const Stretch& sa, const Stretch& sb, const std::array<Stretch, 4>& halves,
                                   bool& narrows) const {
    EqualLineEnds before;
    EqualLineEnds after;
    if (!equal_ends_of(halves[0], halves[1], 0, before) || !equal_ends_of(halves[2], halves[3], 0, after)) {
      return false;
    }
    const std::uint64_t whole = sa.lines + sb.lines;
    const std::uint64_t parts = inner(halves[0], before).lines + inner(halves[1], before).lines +
                                inner(halves[2], after).lines + inner(halves[3], after).lines;
    narrows = parts * 8 <= whole * 7;
    return true;
  }

  // Most of two differing stretches is usually the same: only the lines
  // between their byte-equal first and last lines are decoded and diffed,
  // and the size limits apply to those alone, so that a small change in a
  // long stretch (content that repeats keeps chunks from realigning after
  // an insertion, and the stretch then runs to the end of the files) is
  // still found line by line. Equal bytes make equal lines, so dropping the
  // shared first lines changes nothing in the line diff, which takes the
  // longest common prefix first and then the longest common suffix.
  // Dropping shared last lines is just as safe when that prefix stops
  // inside the kept middle on both sides; otherwise it could have reached
  // into the dropped lines (lines may be equal without equal bytes: carriage
  // returns, ignore options), and the whole stretch is diffed instead when
  // it is small enough.
  [[nodiscard]] bool compare_between_equal_ends(const Stretch& sa, const Stretch& sb, const StretchDecoder& da,
                                                const StretchDecoder& db, BigDiffResult& out, std::size_t depth = 0) {
    EqualLineEnds ends;
    if (!equal_ends_of(sa, sb, EQUAL_END_MARGIN_LINES, ends)) return false;
    if (too_large(inner(sa, ends), inner(sb, ends), true)) {
      if (!equal_ends_of(sa, sb, 0, ends)) return false;
      const Stretch ma = inner(sa, ends);
      const Stretch mb = inner(sb, ends);
      // Edits far apart leave equal lines between them that the chunks did
      // not line up: split both sides at a line they share and compare the
      // halves on their own.
      std::array<Stretch, 4> halves;
      bool split = false;
      if (depth < MAX_SPLIT_DEPTH && !split_at_shared_line(ma, mb, halves, split)) return false;
      if (split && !split_narrows(ma, mb, halves, split)) return false;
      if (split) {
        return compare_between_equal_ends(halves[0], halves[1], da, db, out, depth + 1) &&
               compare_between_equal_ends(halves[2], halves[3], da, db, out, depth + 1);
      }
      // A coarse hunk spans exactly the differing lines: it starts at the
      // first of them and keeps no margin.
      add_coarse(ma, mb, out);
      return true;
    }
    const Stretch ma = inner(sa, ends);
    const Stretch mb = inner(sb, ends);
    announce(BigPhase::Decode);
    if (!read_range(m_left.file, ma.bytes, m_raw_a) || !read_range(m_right.file, mb.bytes, m_raw_b)) return false;
    StretchText ta;
    StretchText tb;
    decode_lines(m_raw_a, da, ta);
    decode_lines(m_raw_b, db, tb);

    announce(BigPhase::LineDiff);
    diff::LineInterner interner(ta.lines.size() + tb.lines.size());
    const LineKeys a = line_keys(ta, interner);
    const LineKeys b = line_keys(tb, interner);
    if (ends.suffix_lines > 0 && !too_large(sa, sb, true)) {
      const auto [in_a, in_b] = std::ranges::mismatch(a.ids, b.ids);
      if (in_a == a.ids.end() || in_b == b.ids.end()) {
        if (!read_range(m_left.file, sa.bytes, m_raw_a) || !read_range(m_right.file, sb.bytes, m_raw_b)) return false;
        return diff_decoded(sa, sb, da, db, out);
      }
    }
    add_line_hunks(ma.first_line, mb.first_line, ta, tb, diff_ids(a, b), out);
    announce(BigPhase::ChunkDiff);
    return true;
  }

  // The diff keys of a stretch's lines; keys holds the normalised texts
  // that ids refer to.
  struct LineKeys {
    std::vector<std::string> keys;
    memory::HugeVector<std::uint32_t> ids;
  };

  // Every line keeps its place: an ignored line gets the empty key instead
  // of leaving the sequence, so positions map straight back to file lines.
  LineKeys line_keys(const StretchText& text, diff::LineInterner& interner) const {
    LineKeys out;
    if (!m_options.active()) {
      out.ids = interner.intern_all(text.lines);
      return out;
    }
    out.keys.reserve(text.lines.size());
    for (std::string_view line : text.lines) {
      out.keys.push_back(m_rules.ignores_line(line) ? std::string() : diff::normalize_line(line, m_options, m_rules));
    }
    out.ids = interner.intern_all(out.keys);
    return out;
  }

  static std::vector<diff::DiffOp> diff_ids(const LineKeys& a, const LineKeys& b) {
    return diff::diff_sequences<std::uint32_t>(std::span<const std::uint32_t>(a.ids),
                                               std::span<const std::uint32_t>(b.ids));
  }

  static void add_line_hunks(std::uint64_t first_a, std::uint64_t first_b, const StretchText& ta,
                             const StretchText& tb, const std::vector<diff::DiffOp>& ops, BigDiffResult& out) {
    for (const diff::DiffOp& op : ops) {
      if (op.kind != diff::OpKind::Change) continue;
      BigHunk hunk;
      hunk.kind = diff::hunk_kind_of(op.a_len, op.b_len);
      hunk.a_start = first_a + op.a_start;
      hunk.a_count = op.a_len;
      hunk.b_start = first_b + op.b_start;
      hunk.b_count = op.b_len;
      hunk.a_lines.assign(ta.lines.begin() + static_cast<std::ptrdiff_t>(op.a_start),
                          ta.lines.begin() + static_cast<std::ptrdiff_t>(op.a_start + op.a_len));
      hunk.b_lines.assign(tb.lines.begin() + static_cast<std::ptrdiff_t>(op.b_start),
                          tb.lines.begin() + static_cast<std::ptrdiff_t>(op.b_start + op.b_len));
      hunk.inline_marked = op.a_len == op.b_len && op.a_len <= INLINE_MAX_LINES;
      out.hunks.push_back(std::move(hunk));
    }
  }

  Side& m_left;
  Side& m_right;
  const diff::IgnoreOptions& m_options;
  const diff::CompiledRules& m_rules;
  const BigCompareLimits& m_limits;
  const PhaseObserver& m_observer;
  tasks::Progress* const m_progress;
  // The bytes of the stretch pair being compared; reused from one to the next.
  std::string m_raw_a;
  std::string m_raw_b;
};

}  // namespace

std::expected<BigDiffResult, Failure> compare_big_files(const std::string& left_path,
                                                        const std::string& right_path,
                                                        const diff::IgnoreOptions& options,
                                                        const BigCompareLimits& limits,
                                                        const PhaseObserver& observer,
                                                        tasks::Progress* progress) {
  const auto announce = [&](BigPhase phase) {
    if (observer) observer(phase);
  };
  auto rules = diff::CompiledRules::compile(options);
  if (!rules) return std::unexpected(std::move(rules.error()));

  announce(BigPhase::Open);
  auto left_file = MappedFile::open(left_path);
  if (!left_file) return std::unexpected(open_failure(left_path, left_file.error()));
  auto right_file = MappedFile::open(right_path);
  if (!right_file) return std::unexpected(open_failure(right_path, right_file.error()));
  Side left{std::move(*left_file), {}, {}, {}};
  Side right{std::move(*right_file), {}, {}, {}};
  // Names the file that changed; the left when neither looks changed any more.
  const auto changed = [&] {
    return changed_failure(left.file.unchanged() ? right_path : left_path);
  };

  announce(BigPhase::Digest);
  tasks::begin_phase(progress, "chunks", left.file.size() + right.file.size());
  auto index = index_chunk_pairs(left.file, right.file, limits.chunk_target, progress);
  if (!index) {
    if (tasks::is_cancelled(progress)) return std::unexpected(std::string(tasks::CANCELLED));
    return std::unexpected(changed());
  }
  left.index = std::move(index->left);
  right.index = std::move(index->right);

  announce(BigPhase::Finish);
  for (Side* side : {&left, &right}) {
    side->label = sniff_encoding(side->file);
    if (side->label.empty()) return std::unexpected(changed());
    side->decoder = decoder_for_label(side->label);
  }

  BigDiffResult result;
  if (!BigComparer(left, right, options, *rules, limits, observer, progress).run(index->scan, result)) {
    if (tasks::is_cancelled(progress)) return std::unexpected(std::string(tasks::CANCELLED));
    return std::unexpected(changed());
  }

  announce(BigPhase::Finish);
  if (!left.file.unchanged() || !right.file.unchanged()) return std::unexpected(changed());
  result.left_lines = left.index.total_lines;
  result.right_lines = right.index.total_lines;
  result.left_size = left.file.size();
  result.right_size = right.file.size();
  result.left_encoding = std::move(left.label);
  result.right_encoding = std::move(right.label);
  return result;
}

}  // namespace sidelane::bigfile
