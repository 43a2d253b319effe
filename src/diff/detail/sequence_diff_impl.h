// Definition of diff_sequences; included at the end of diff/sequence_diff.h.
//
// Layout of the work: SequenceDiffer holds the two inputs, the output and all
// scratch buffers, so the recursive step keeps only a handful of indexes per
// stack frame (it may nest MAX_ANCHOR_DEPTH levels) and reuses one hash table,
// one anchor stack and one set of Myers snapshots across the whole run.
#pragma once

#include "diff/sequence_diff.h"
#include "memory/huge_pages.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <vector>

namespace sidelane::diff::detail {

// Appends op to out, folding it into the last operation when both have the
// same kind. The recursive step emits no empty operations, so folding while
// appending gives the same list as coalesce_ops on the raw list and keeps the
// output small for inputs with a million single-element anchors.
void append_folded(std::vector<DiffOp>& out, const DiffOp& op);

// Multiplier for Fibonacci hashing (2^64 / golden ratio): spreads the sequential
// ids that interned lines get over the whole table.
inline constexpr std::uint64_t FIB_HASH_MULTIPLIER = 0x9E3779B97F4A7C15ULL;

// One slot of the anchor counting table. meta packs, from the top: a 28-bit
// hash tag (skips most key comparisons on collisions), the a-count (2 bits,
// saturating at 2) and the b-count (2 bits, saturating at 2). Every stored key
// has a b-count of at least 1, so meta == 0 marks an empty slot.
template <class Pos>
struct AnchorSlot {
  Pos b_rel;           // offset in the b-middle of the key's first occurrence
  std::uint32_t meta;  // see above
};

inline constexpr std::uint32_t SLOT_COUNT_MASK = 0x3;  // one count field
inline constexpr std::uint32_t SLOT_TAG_MASK = ~std::uint32_t{0xF};

// Scratch for find_unique_anchors, per position width. 32-bit positions halve
// the table for every realistic input; 64-bit ones exist so that no input size
// is refused.
template <class Pos>
struct AnchorScratch {
  memory::HugeVector<AnchorSlot<Pos>> table;
  memory::HugeVector<Pos> slot_of;  // per a-middle element: its slot, or NO_SLOT
  static constexpr Pos NO_SLOT = std::numeric_limits<Pos>::max();
};

struct Anchor {
  std::size_t a_pos;
  std::size_t b_pos;
};

template <class T, class Hash, class Eq>
class SequenceDiffer {
 public:
  SequenceDiffer(std::span<const T> a, std::span<const T> b) : m_a(a), m_b(b) {}

  std::vector<DiffOp> run() {
    diff_range(0, m_a.size(), 0, m_b.size(), 0);
    return coalesce_ops(std::move(m_out));
  }

 private:
  using I = std::int64_t;

  void emit(const DiffOp& op) { append_folded(m_out, op); }

  // The recursive step on a[a_lo, a_hi) and b[b_lo, b_hi). Kept lean: the
  // counting and the Myers search live in separate, non-inlined functions so
  // their locals do not enlarge every one of up to MAX_ANCHOR_DEPTH frames.
  void diff_range(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo, std::size_t b_hi,
                  std::size_t depth) {
    std::size_t prefix = 0;
    while (a_lo + prefix < a_hi && b_lo + prefix < b_hi &&
           m_eq(m_a[a_lo + prefix], m_b[b_lo + prefix])) {
      ++prefix;
    }
    if (prefix > 0) {
      emit(equal_op(a_lo, b_lo, prefix));
      a_lo += prefix;
      b_lo += prefix;
    }

    std::size_t suffix = 0;
    while (a_lo < a_hi && b_lo < b_hi && m_eq(m_a[a_hi - 1], m_b[b_hi - 1])) {
      --a_hi;
      --b_hi;
      ++suffix;
    }

    const std::size_t n = a_hi - a_lo;
    const std::size_t m = b_hi - b_lo;
    if (n == 0 || m == 0 || depth >= MAX_ANCHOR_DEPTH) {
      if (n + m > 0) emit(change_op(a_lo, n, b_lo, m));
    } else {
      const std::size_t base = m_anchors.size();
      find_unique_anchors(a_lo, a_hi, b_lo, b_hi);
      const std::size_t end = m_anchors.size();
      if (base == end) {
        myers(a_lo, n, b_lo, m);
      } else {
        std::size_t x = a_lo;
        std::size_t y = b_lo;
        // Index, not iterator: the children push onto (and may reallocate)
        // m_anchors, and pop back to `end` before returning.
        for (std::size_t j = base; j < end; ++j) {
          const Anchor anchor = m_anchors[j];
          if (x < anchor.a_pos || y < anchor.b_pos) {
            diff_range(x, anchor.a_pos, y, anchor.b_pos, depth + 1);
          }
          emit(equal_op(anchor.a_pos, anchor.b_pos, 1));
          x = anchor.a_pos + 1;
          y = anchor.b_pos + 1;
        }
        m_anchors.resize(base);
        if (x < a_hi || y < b_hi) diff_range(x, a_hi, y, b_hi, depth + 1);
      }
    }

    if (suffix > 0) emit(equal_op(a_hi, b_hi, suffix));
  }

  // Pushes the anchors of the two middles onto m_anchors, in a order.
  [[gnu::noinline]] void find_unique_anchors(std::size_t a_lo, std::size_t a_hi,
                                             std::size_t b_lo, std::size_t b_hi) {
    // 32-bit slots need every slot index below NO_SLOT and every position to fit.
    constexpr std::size_t max32 = std::size_t{1} << 30;
    if (b_hi - b_lo <= max32 && a_hi - a_lo <= max32) {
      find_unique_anchors_with(a_lo, a_hi, b_lo, b_hi, m_scratch32);
    } else {
      find_unique_anchors_with(a_lo, a_hi, b_lo, b_hi, m_scratch64);
    }
  }

  // Counting, indexing and the greedy pass of the anchor search. Only values
  // present in the b-middle get a slot: an a value absent from b can never be
  // an anchor, so its a-count is not needed. Results depend on positions only,
  // never on where a value lands in the table, so the hash does not matter.
  template <class Pos>
  void find_unique_anchors_with(std::size_t a_lo, std::size_t a_hi, std::size_t b_lo,
                                std::size_t b_hi, AnchorScratch<Pos>& scratch) {
    using Slot = AnchorSlot<Pos>;
    const std::size_t n = a_hi - a_lo;
    const std::size_t m = b_hi - b_lo;
    // Load factor at most one half keeps linear probing short.
    const std::size_t capacity = std::bit_ceil(std::max<std::size_t>(2 * m, 2));
    const int shift = 64 - std::countr_zero(capacity);
    const std::size_t mask = capacity - 1;
    if (scratch.table.size() < capacity) {
      // Fresh, larger scratch (the first, outermost call is the largest):
      // allocated zeroed, not grown and then zeroed again.
      scratch.table = {};
      scratch.table.resize(capacity);
    } else {
      std::fill(scratch.table.begin(), scratch.table.begin() + static_cast<std::ptrdiff_t>(capacity), Slot{0, 0});
    }
    if (scratch.slot_of.size() < n) {
      scratch.slot_of = {};
      scratch.slot_of.resize(n);
    }
    Slot* const table = scratch.table.data();

    const T* const a = m_a.data() + a_lo;
    const T* const b = m_b.data() + b_lo;
    const auto locate = [&](const T& value, std::uint32_t& tag) {
      const std::uint64_t h = static_cast<std::uint64_t>(m_hash(value)) * FIB_HASH_MULTIPLIER;
      tag = static_cast<std::uint32_t>(h) & SLOT_TAG_MASK;
      return static_cast<std::size_t>(h >> shift);
    };

    for (std::size_t j = 0; j < m; ++j) {
      std::uint32_t tag = 0;
      for (std::size_t i = locate(b[j], tag);; i = (i + 1) & mask) {
        Slot& slot = table[i];
        if (slot.meta == 0) {
          slot = Slot{static_cast<Pos>(j), tag | 1};
          break;
        }
        if ((slot.meta & SLOT_TAG_MASK) == tag && m_eq(b[slot.b_rel], b[j])) {
          if ((slot.meta & SLOT_COUNT_MASK) < 2) ++slot.meta;
          break;
        }
      }
    }

    Pos* const slot_of = scratch.slot_of.data();
    for (std::size_t j = 0; j < n; ++j) {
      std::uint32_t tag = 0;
      slot_of[j] = AnchorScratch<Pos>::NO_SLOT;
      for (std::size_t i = locate(a[j], tag);; i = (i + 1) & mask) {
        Slot& slot = table[i];
        if (slot.meta == 0) break;
        if ((slot.meta & SLOT_TAG_MASK) == tag && m_eq(a[j], b[slot.b_rel])) {
          if (((slot.meta >> 2) & SLOT_COUNT_MASK) < 2) slot.meta += 1u << 2;
          slot_of[j] = static_cast<Pos>(i);
          break;
        }
      }
    }

    // A single greedy pass in a order: keep a candidate only if it lies after
    // the last kept one in b. Deliberately not a longest increasing
    // subsequence; an early crossing anchor wins over later ones.
    constexpr std::uint32_t once_each = (1u << 2) | 1u;
    bool have_last = false;
    std::size_t last_b = 0;
    for (std::size_t j = 0; j < n; ++j) {
      if (slot_of[j] == AnchorScratch<Pos>::NO_SLOT) continue;
      const Slot& slot = table[slot_of[j]];
      if ((slot.meta & ((SLOT_COUNT_MASK << 2) | SLOT_COUNT_MASK)) != once_each) continue;
      const std::size_t b_pos = b_lo + slot.b_rel;
      if (!have_last || b_pos > last_b) {
        m_anchors.push_back(Anchor{a_lo + j, b_pos});
        last_b = b_pos;
        have_last = true;
      }
    }
  }

  // Bounded Myers search on a middle without anchors; snapshots are 32-bit
  // whenever positions fit, which halves the memory of a costly search.
  [[gnu::noinline]] void myers(std::size_t a_lo, std::size_t n, std::size_t b_lo, std::size_t m) {
    // Off the grid an x can run past N by at most one per pass (<= N + M).
    if (2 * (n + m) + 2 < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      myers_with(a_lo, n, b_lo, m, m_snapshots32);
    } else {
      myers_with(a_lo, n, b_lo, m, m_snapshots64);
    }
  }

  // Myers 1986, "An O(ND) Difference Algorithm and Its Variations", the
  // forward greedy search with V indexed by diagonal k = x - y, stopped after
  // cost max_d. Instead of the linear-space refinement it keeps one snapshot of
  // V per pass and backtracks through them: simple, and the cost cap bounds the
  // quadratic memory.
  //
  // The snapshot of pass D is V before that pass over diagonals -D-1..D+1.
  // Backtracking only ever reads the entries of the previous pass's parity,
  // V[-D+1], V[-D+3], ..., V[D-1] (all written by pass D-1), so only those D
  // values are stored, flat: pass D starts at index D(D-1)/2.
  //
  // A pass writes the diagonals of its own parity and reads those of the
  // other, so V is kept as two arrays, one per parity, each indexed by
  // (k + offset) / 2: the values a snapshot keeps are then one contiguous
  // run, copied at once.
  template <class S>
  void myers_with(std::size_t a_lo, std::size_t n, std::size_t b_lo, std::size_t m,
                  std::vector<S>& snapshots) {
    const I big_n = static_cast<I>(n);
    const I big_m = static_cast<I>(m);
    const I max_d = big_n + big_m <= static_cast<I>(MYERS_EXACT_LIMIT)
                        ? big_n + big_m
                        : static_cast<I>(MYERS_COST_CAP);
    // V covers -(N+M)..N+M conceptually; passes up to max_d touch only
    // -max_d-1..max_d+1, so the rest (always -1) is not stored. An even offset
    // keeps (k + offset) / 2 exact for either parity.
    const I offset = (max_d + 2) / 2 * 2;
    const std::size_t per_parity = static_cast<std::size_t>(offset) + 1;
    std::vector<S>* const parities = v_arrays<S>();
    std::vector<S>& even = parities[0];
    std::vector<S>& odd = parities[1];
    even.assign(per_parity, S{-1});
    odd.assign(per_parity, S{-1});
    const auto at = [offset](I k) { return static_cast<std::size_t>((k + offset) / 2); };
    snapshots.clear();
    // Pass d keeps d values: room for every pass up to max_d at once, so the
    // snapshots never move while they grow.
    snapshots.reserve(static_cast<std::size_t>(max_d * (max_d + 1) / 2));

    const T* const a = m_a.data() + a_lo;
    const T* const b = m_b.data() + b_lo;
    const I end_k = big_n - big_m;
    I end_d = -1;
    for (I d = 0; d <= max_d && end_d < 0; ++d) {
      S* const cur = (d % 2 == 0 ? even : odd).data();
      const S* const prev = (d % 2 == 0 ? odd : even).data();
      if (d > 0) snapshots.insert(snapshots.end(), prev + at(-d + 1), prev + at(d - 1) + 1);
      // The diagonals k-1 and k+1 of the previous pass sit side by side in
      // prev, from index at(-d - 1) on; k's own value goes to cur at at(k).
      const S* neighbours = prev + at(-d - 1);
      S* out = cur + at(-d);
      for (I k = -d; k <= d; k += 2, ++neighbours, ++out) {
        // Step down from k+1 (one b element inserted) when k = -D, or when
        // k-1 reaches strictly less far than k+1; otherwise step right from
        // k-1 (one a element deleted). On equal reach the deletion wins.
        // Written without branches: which way is data-dependent and
        // mispredicts about half the time on unrelated texts.
        const I from_left = neighbours[0];
        const I from_above = neighbours[1];
        const bool down = (k == -d) | ((k != d) & (from_left < from_above));
        I x = down ? from_above : from_left + 1;
        x = std::max<I>(x, 0);
        I y = std::max<I>(x - k, 0);
        while (x < big_n && y < big_m && m_eq(a[x], b[y])) {
          ++x;
          ++y;
        }
        *out = static_cast<S>(x);
        if (k == end_k && x >= big_n) {
          end_d = d;
          break;
        }
      }
    }

    if (end_d < 0) {
      emit(change_op(a_lo, n, b_lo, m));
      return;
    }

    const auto snapshot = [&](I d, I k) -> I {
      return static_cast<I>(snapshots[static_cast<std::size_t>(d * (d - 1) / 2 + (k + d - 1) / 2)]);
    };
    m_reversed.clear();
    I cx = big_n;
    I cy = big_m;
    I k = end_k;
    for (I d = end_d; d >= 1; --d) {
      I prev_k = 0;
      if (k == -d) {
        prev_k = k + 1;
      } else if (k == d) {
        prev_k = k - 1;
      } else {
        prev_k = snapshot(d, k - 1) < snapshot(d, k + 1) ? k + 1 : k - 1;
      }
      const I px = std::max<I>(snapshot(d, prev_k), 0);
      const I py = std::max<I>(px - prev_k, 0);
      const bool deletion = prev_k == k - 1;
      // The point reached by the single move; the diagonal run lies after it.
      const I mx = deletion ? px + 1 : px;
      const I my = deletion ? py : py + 1;
      I run = 0;
      while (cx - run > mx && cy - run > my && m_eq(a[cx - run - 1], b[cy - run - 1])) ++run;
      assert(cx - run == mx && cy - run == my && "diagonal run must reach the move");
      if (run > 0) {
        m_reversed.push_back(equal_op(a_lo + static_cast<std::size_t>(cx - run),
                                      b_lo + static_cast<std::size_t>(cy - run),
                                      static_cast<std::size_t>(run)));
      }
      const std::size_t ax = a_lo + static_cast<std::size_t>(px);
      const std::size_t by = b_lo + static_cast<std::size_t>(py);
      m_reversed.push_back(deletion ? change_op(ax, 1, by, 0) : change_op(ax, 0, by, 1));
      cx = px;
      cy = py;
      k = prev_k;
    }
    assert(cx == cy && "backtracking must end on diagonal 0");
    if (cx > 0) m_reversed.push_back(equal_op(a_lo, b_lo, static_cast<std::size_t>(cx)));
    for (auto it = m_reversed.rbegin(); it != m_reversed.rend(); ++it) emit(*it);
  }

  std::span<const T> m_a;
  std::span<const T> m_b;
  [[no_unique_address]] Hash m_hash{};
  [[no_unique_address]] Eq m_eq{};
  std::vector<DiffOp> m_out;
  std::vector<Anchor> m_anchors;  // a stack: each level's anchors above its parent's
  AnchorScratch<std::uint32_t> m_scratch32;
  AnchorScratch<std::uint64_t> m_scratch64;
  // V per parity (even, odd), in the width of the snapshots.
  std::vector<std::int32_t> m_v32[2];
  std::vector<std::int64_t> m_v64[2];
  template <class S>
  std::vector<S>* v_arrays() {
    if constexpr (std::is_same_v<S, std::int32_t>) {
      return m_v32;
    } else {
      return m_v64;
    }
  }
  // Plain vectors: the snapshots are appended a pass at a time, which the
  // standard allocator's vector does with one memmove, and a diff of every
  // line pair's characters allocates them anew, which the ordinary heap
  // serves again from what the previous pair freed.
  std::vector<std::int32_t> m_snapshots32;
  std::vector<std::int64_t> m_snapshots64;
  std::vector<DiffOp> m_reversed;
};

}  // namespace sidelane::diff::detail

namespace sidelane::diff {

template <class T, class Hash, class Eq>
std::vector<DiffOp> diff_sequences(std::span<const T> a, std::span<const T> b) {
  return detail::SequenceDiffer<T, Hash, Eq>(a, b).run();
}

}  // namespace sidelane::diff
