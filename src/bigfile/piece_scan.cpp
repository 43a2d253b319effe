/*
 * Computes XXH3-128 fingerprints and optional line counts for the pieces of two mapped files in
 * parallel, then confirms byte for byte the pairs a sequence diff reported equal. scan_pieces
 * gives each piece index to a worker with its own Scratch. Where both sides have piece k at the
 * same length, scan_pair reads them in step and hashes only once while they match; otherwise
 * PieceReader hashes each side alone. confirm_equal_ops uses the scan's same_at to skip pairs
 * already compared, compares the rest in parallel, and turns any differing pair into a change. A
 * shared atomic flag stops every worker once a read comes up short or the run is cancelled, and
 * the caller then gets nothing.
 */
#include "bigfile/piece_scan.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "bigfile/xxh3_avx2.h"
#include "runtime/parallel_for.h"

namespace sidelane::bigfile {
namespace {

// Bytes read at a time from each side: both slices and the work on them fit
// the second-level cache of any core.
constexpr std::size_t SLICE_BYTES = 256 * 1024;

// Lets unique_ptr release a state with the library's own free function.
struct StateFree {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};
using HashState = std::unique_ptr<XXH3_state_t, StateFree>;

// One thread's buffers and hash states, reused for every piece it scans.
struct Scratch {
  // Each buffer holds one slice, so a read never needs more than SLICE_BYTES of space; the states
  // are created once per Scratch and reset per piece.
  std::unique_ptr<char[]> left{new char[SLICE_BYTES]};
  std::unique_ptr<char[]> right{new char[SLICE_BYTES]};
  HashState left_state{XXH3_createState()};
  HashState right_state{XXH3_createState()};
};

// The AVX2 build where the processor has it, the library's otherwise.
void update(XXH3_state_t* state, const char* bytes, std::size_t n) {
  // Checked on every call; both paths yield the same hash, so a fingerprint never depends on which
  // one ran.
  if (has_avx2()) xxh3_128_update_avx2(state, bytes, n);
  else XXH3_128bits_update(state, bytes, n);
}

Fingerprint digest(XXH3_state_t* state) {
  const XXH128_hash_t h = XXH3_128bits_digest(state);
  return {h.low64, h.high64};
}

std::uint64_t length(ByteRange r) { return r.end - r.start; }

// A run of one piece of one side: fingerprint and line count. False when
// the file shrank or the run was cancelled.
class PieceReader {
 public:
  PieceReader(const MappedFile& file, bool count_lines, tasks::Progress* progress)
      : m_file(file), m_count_lines(count_lines), m_progress(progress) {}

  // Hashes and counts the piece one slice at a time through buffer. A read shorter than the slice
  // means the file now ends inside the piece, and the result is false.
  [[nodiscard]] bool scan(ByteRange piece, char* buffer, XXH3_state_t* state, Fingerprint& fingerprint,
                          std::uint64_t& lines) const {
    XXH3_128bits_reset(state);
    std::uint64_t line_feeds = 0;
    // Starting at a line feed makes an empty piece add no unterminated tail: "a\nb" gives one line
    // feed plus one for the tail 'b', so two lines, while an empty piece gives zero.
    char last = '\n';
    for (std::uint64_t at = piece.start; at < piece.end; at += SLICE_BYTES) {
      if (tasks::is_cancelled(m_progress)) return false;
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(SLICE_BYTES, piece.end - at));
      if (m_file.read_at(at, buffer, n) != n) return false;
      tasks::advance(m_progress, n);
      if (m_count_lines) line_feeds += count_line_feeds({buffer, n});
      update(state, buffer, n);
      last = buffer[n - 1];
    }
    // Written only on success, so a false return leaves fingerprint and lines as they were.
    fingerprint = digest(state);
    lines = line_feeds + (length(piece) > 0 && last != '\n' ? 1 : 0);
    return true;
  }

 private:
  const MappedFile& m_file;
  bool m_count_lines;
  tasks::Progress* m_progress;
};

// Piece k of both sides, of equal length, read in step. Until a slice
// differs only the left one is hashed and counted; from the first differing
// slice on, the right one continues from a copy of the left's state, which
// holds exactly the equal slices before it.
struct PairResult {
  Fingerprint left;
  Fingerprint right;
  std::uint64_t left_lines = 0;
  std::uint64_t right_lines = 0;
  bool same = true;
};

[[nodiscard]] bool scan_pair(const MappedFile& left, ByteRange a, const MappedFile& right, ByteRange b,
                             bool count_lines, tasks::Progress* progress, Scratch& s, PairResult& out) {
  XXH3_state_t* ls = s.left_state.get();
  XXH3_state_t* rs = s.right_state.get();
  XXH3_128bits_reset(ls);
  std::uint64_t left_feeds = 0;
  std::uint64_t right_feeds = 0;
  char left_last = '\n';
  char right_last = '\n';
  out.same = true;
  // Only the left piece's length bounds the loop; the caller passes two pieces of equal length.
  for (std::uint64_t offset = 0; offset < length(a); offset += SLICE_BYTES) {
    if (tasks::is_cancelled(progress)) return false;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(SLICE_BYTES, length(a) - offset));
    if (left.read_at(a.start + offset, s.left.get(), n) != n) return false;
    if (right.read_at(b.start + offset, s.right.get(), n) != n) return false;
    // Both sides were read, so progress counts twice the slice.
    tasks::advance(progress, 2 * n);
    // The copy has to come before this slice updates the left state, so the right state holds only
    // the equal slices before it. For a 600 KiB piece whose third slice differs, the right state
    // starts from 512 KiB of shared hashing and then hashes only its last 88 KiB. Once out.same is
    // false, memcmp is not run again.
    if (out.same && std::memcmp(s.left.get(), s.right.get(), n) != 0) {
      out.same = false;
      XXH3_copyState(rs, ls);
      right_feeds = left_feeds;
    }
    if (count_lines) left_feeds += count_line_feeds({s.left.get(), n});
    update(ls, s.left.get(), n);
    left_last = s.left[n - 1];
    if (!out.same) {
      if (count_lines) right_feeds += count_line_feeds({s.right.get(), n});
      update(rs, s.right.get(), n);
      right_last = s.right[n - 1];
    }
  }
  const bool non_empty = length(a) > 0;
  out.left = digest(ls);
  out.left_lines = left_feeds + (non_empty && left_last != '\n' ? 1 : 0);
  // No slice differed, so the right piece is byte-identical and takes the left's digest and count
  // without touching its own state.
  if (out.same) {
    out.right = out.left;
    out.right_lines = out.left_lines;
  } else {
    out.right = digest(rs);
    out.right_lines = right_feeds + (non_empty && right_last != '\n' ? 1 : 0);
  }
  return true;
}

// Whether two ranges hold the same bytes, read in step; nothing when a file
// shrank or the run was cancelled.
[[nodiscard]] std::optional<bool> same_bytes(const MappedFile& left, ByteRange a, const MappedFile& right, ByteRange b,
                                             const tasks::Progress* progress, Scratch& s) {
  // Pieces of different length cannot be equal, so no bytes are read.
  if (length(a) != length(b)) return false;
  for (std::uint64_t offset = 0; offset < length(a); offset += SLICE_BYTES) {
    if (tasks::is_cancelled(progress)) return std::nullopt;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(SLICE_BYTES, length(a) - offset));
    if (left.read_at(a.start + offset, s.left.get(), n) != n) return std::nullopt;
    if (right.read_at(b.start + offset, s.right.get(), n) != n) return std::nullopt;
    if (std::memcmp(s.left.get(), s.right.get(), n) != 0) return false;
  }
  return true;
}

}  // namespace

std::optional<PieceScan> scan_pieces(const MappedFile& left, std::span<const ByteRange> left_pieces,
                                     const MappedFile& right, std::span<const ByteRange> right_pieces,
                                     const ScanOptions& options) {
  const std::size_t nl = left_pieces.size();
  const std::size_t nr = right_pieces.size();
  PieceScan scan;
  scan.left.resize(nl);
  scan.right.resize(nr);
  // Without line counting the line vectors stay empty; the workers then write counts into a
  // throwaway local instead.
  if (options.count_lines) {
    scan.left_lines.resize(nl);
    scan.right_lines.resize(nr);
  }
  // One byte per index rather than vector<bool>, so threads writing different indices never share
  // a packed word.
  scan.same_at.assign(std::min(nl, nr), 0);

  const PieceReader left_reader(left, options.count_lines, options.progress);
  const PieceReader right_reader(right, options.count_lines, options.progress);

  std::atomic<bool> shrank{false};  // or cancelled
  // The task count follows the longer side; indices past the shorter side's last piece scan only
  // the longer side.
  runtime::parallel_chunks<Scratch>(
      std::max(nl, nr), options.pieces_per_task, [&](Scratch& s, std::size_t begin, std::size_t end) {
        std::uint64_t lines_here = 0;  // per-thread sink when lines are not counted
        for (std::size_t k = begin; k != end; ++k) {
          // Once any worker has failed, the rest skip their remaining pieces, since the whole scan
          // is discarded.
          if (shrank.load(std::memory_order_relaxed)) return;
          bool ok = true;
          // Only the same index with the same length is compared in step. Other pairs are hashed
          // separately and get no same_at mark.
          if (k < nl && k < nr && length(left_pieces[k]) == length(right_pieces[k])) {
            PairResult pair;
            ok = scan_pair(left, left_pieces[k], right, right_pieces[k], options.count_lines, options.progress, s,
                           pair);
            scan.left[k] = pair.left;
            scan.right[k] = pair.right;
            if (options.count_lines) {
              scan.left_lines[k] = pair.left_lines;
              scan.right_lines[k] = pair.right_lines;
            }
            scan.same_at[k] = pair.same ? 1 : 0;
          } else {
            if (k < nl) {
              std::uint64_t& lines = options.count_lines ? scan.left_lines[k] : lines_here;
              ok = left_reader.scan(left_pieces[k], s.left.get(), s.left_state.get(), scan.left[k], lines);
            }
            // A failed left read skips the right side; the flag is set below either way.
            if (ok && k < nr) {
              std::uint64_t& lines = options.count_lines ? scan.right_lines[k] : lines_here;
              ok = right_reader.scan(right_pieces[k], s.right.get(), s.right_state.get(), scan.right[k], lines);
            }
          }
          if (!ok) shrank.store(true, std::memory_order_relaxed);
        }
      });
  if (shrank.load()) return std::nullopt;
  return scan;
}

std::optional<std::vector<diff::DiffOp>> confirm_equal_ops(std::vector<diff::DiffOp> ops, const PieceScan& scan,
                                                           const MappedFile& left,
                                                           std::span<const ByteRange> left_pieces,
                                                           const MappedFile& right,
                                                           std::span<const ByteRange> right_pieces,
                                                           const tasks::Progress* progress) {
  // The pairs not already compared while scanning (pieces that moved).
  struct Pair {
    std::size_t a = 0;
    std::size_t b = 0;
    bool same = true;
  };
  std::vector<Pair> pairs;
  for (const diff::DiffOp& op : ops) {
    if (op.kind != diff::OpKind::Equal) continue;
    for (std::size_t j = 0; j < op.a_len; ++j) {
      const std::size_t a = op.a_start + j;
      const std::size_t b = op.b_start + j;
      // A pair at the same index that already matched during the scan needs no second read. A
      // moved piece (a differs from b) was never compared and is always queued.
      if (a != b || !scan.same_at[a]) pairs.push_back({a, b, true});
    }
  }
  // Every Equal pair was already proven during the scan, so ops come back unchanged.
  if (pairs.empty()) return ops;

  std::atomic<bool> shrank{false};  // or cancelled
  // One pair per task, so each call handles the pair at its range's start.
  runtime::parallel_chunks<Scratch>(pairs.size(), 1, [&](Scratch& s, std::size_t i, std::size_t) {
    if (shrank.load(std::memory_order_relaxed)) return;
    Pair& p = pairs[i];
    const std::optional<bool> same = same_bytes(left, left_pieces[p.a], right, right_pieces[p.b], progress, s);
    if (!same) shrank.store(true, std::memory_order_relaxed);
    else p.same = *same;
  });
  if (shrank.load()) return std::nullopt;
  // Equal fingerprints held for every queued pair, so ops come back unchanged.
  if (std::all_of(pairs.begin(), pairs.end(), [](const Pair& p) { return p.same; })) return ops;

  // A collision: the differing pairs leave their runs as changes.
  std::vector<diff::DiffOp> refined;
  // Pairs were queued in the same walk over ops and j, so one cursor matches them. A pair never
  // queued was proven equal during the scan and stays equal.
  std::size_t next = 0;  // pairs are in the order of the operations
  for (const diff::DiffOp& op : ops) {
    if (op.kind != diff::OpKind::Equal) {
      refined.push_back(op);
      continue;
    }
    for (std::size_t j = 0; j < op.a_len; ++j) {
      const std::size_t a = op.a_start + j;
      const std::size_t b = op.b_start + j;
      bool same = true;
      if (next < pairs.size() && pairs[next].a == a && pairs[next].b == b) same = pairs[next++].same;
      // For example, Equal(a 3, b 5, length 2) whose pair (4, 6) differs becomes equal_op(3, 5, 1)
      // followed by change_op(4, 1, 6, 1).
      refined.push_back(same ? diff::equal_op(a, b, 1) : diff::change_op(a, 1, b, 1));
    }
  }
  return diff::coalesce_ops(std::move(refined));
}

}  // namespace sidelane::bigfile
