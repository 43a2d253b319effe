// Pairing the lines of a changed block by similarity, for blocks whose two
// sides have different line counts (where pairing by position means nothing).
//
//   auto pairs = pair_similar_lines(left_block, right_block);
//   if (!pairs) ...                       // the block is over the work bound
//   for (const LinePair& p : *pairs) ...  // p.a, p.b: indexes in the block
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace sidelane::diff {

// A pair needs at least half of the characters of both lines unchanged (the
// share line_similarity measures): below that the character detail would
// mark most of both lines changed, which says no more than a whole deleted
// line beside a whole inserted one.
inline constexpr double PAIRING_MIN_SIMILARITY = 0.5;

// Every line is weighed against every line of the other side, each weighing
// a character diff whose cost grows with the square of the lines' length in
// the worst case. So a block is paired only while it has at most
// PAIRING_MAX_LINE_PAIRS line pairs and the sum over them of (bytes of both
// lines + 1) squared is at most PAIRING_MAX_WORK: some hundred thousand
// pairs of short lines, a dozen of 2000-byte ones. A larger block gets no
// pairs.
inline constexpr std::size_t PAIRING_MAX_LINE_PAIRS = 250'000;
inline constexpr double PAIRING_MAX_WORK = 200'000'000;

// Lines longer than this (UTF-8 bytes) are never paired, as they get no
// character detail anyway.
inline constexpr std::size_t PAIRING_MAX_LINE_BYTES = 2000;

struct LinePair {
  std::size_t a = 0;
  std::size_t b = 0;
  friend bool operator==(const LinePair&, const LinePair&) = default;
};

// The pairs, in order on both sides (a and b both increase: no pair crosses
// another), each line in at most one pair, each pair at least
// PAIRING_MIN_SIMILARITY similar, chosen to make the sum of the pairs'
// similarities as large as possible. nullopt when the block is over the
// bounds above.
[[nodiscard]] std::optional<std::vector<LinePair>> pair_similar_lines(std::span<const std::string_view> a,
                                                                      std::span<const std::string_view> b);

}  // namespace sidelane::diff
