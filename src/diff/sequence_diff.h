// The one sequence diff used for lines, characters and fingerprints.
//
//   std::vector<std::uint32_t> a = ..., b = ...;
//   for (const DiffOp& op : diff_sequences<std::uint32_t>(a, b)) { ... }
//
// Strategy: strip the common prefix and suffix, split the rest recursively at
// elements that occur exactly once on each side (greedy, in a order), and only
// where no such anchor exists run a cost-bounded Myers search (Myers 1986,
// "An O(ND) Difference Algorithm and Its Variations"). A middle section that
// is too deep or too costly becomes one coarse Change.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

namespace sidelane::diff {

// Recursion depth from which a remaining middle section is one Change.
inline constexpr std::size_t MAX_ANCHOR_DEPTH = 5000;
// Middles with N + M up to this are searched to the end (cost up to N + M).
inline constexpr std::size_t MYERS_EXACT_LIMIT = 3000;
// Larger middles give up after this cost; memory grows with its square.
inline constexpr std::size_t MYERS_COST_CAP = 1500;

enum class OpKind { Equal, Change };

// Equal: a[a_start, a_start+a_len) == b[b_start, b_start+b_len), a_len == b_len.
// Change: a[a_start, +a_len) is replaced by b[b_start, +b_len).
struct DiffOp {
  OpKind kind = OpKind::Equal;
  std::size_t a_start = 0;
  std::size_t a_len = 0;
  std::size_t b_start = 0;
  std::size_t b_len = 0;

  [[nodiscard]] std::size_t len() const { return a_len; }  // for Equal
  friend bool operator==(const DiffOp&, const DiffOp&) = default;
};

[[nodiscard]] inline DiffOp equal_op(std::size_t a_start, std::size_t b_start, std::size_t len) {
  return {OpKind::Equal, a_start, len, b_start, len};
}
[[nodiscard]] inline DiffOp change_op(std::size_t a_start, std::size_t a_len, std::size_t b_start,
                                      std::size_t b_len) {
  return {OpKind::Change, a_start, a_len, b_start, b_len};
}

// Merges neighbouring operations of the same kind and drops empty ones.
[[nodiscard]] std::vector<DiffOp> coalesce_ops(std::vector<DiffOp> raw);

// The coalesced edit script of a against b. The recursion may nest up to
// MAX_ANCHOR_DEPTH levels: callers on long inputs run it on a deep stack.
// T must be hashable with Hash and comparable with Eq, consistently: Eq(x, y)
// implies Hash(x) == Hash(y). The hash only speeds up counting; any consistent
// hash (seeded or not) gives the same script.
template <class T, class Hash = std::hash<T>, class Eq = std::equal_to<T>>
[[nodiscard]] std::vector<DiffOp> diff_sequences(std::span<const T> a, std::span<const T> b);

}  // namespace sidelane::diff

#include "diff/detail/sequence_diff_impl.h"
