#include "diff/line_pairing.h"

#include <algorithm>

#include "diff/inline_diff.h"

namespace sidelane::diff {
namespace {

// The sum over all line pairs (i, j) of (a_i + b_j + 1)^2, in bytes, is
// m·Σ(a_i + 1)^2 + 2·Σ(a_i + 1)·Σb_j + n·Σb_j^2. Bytes count at least as
// much as characters, so the bound holds in characters when it holds here.
bool within_work_bound(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  if (a.size() > PAIRING_MAX_LINE_PAIRS / std::max<std::size_t>(b.size(), 1) ||
      a.size() * b.size() > PAIRING_MAX_LINE_PAIRS)
    return false;
  double a_sum = 0;
  double a_squares = 0;
  double b_sum = 0;
  double b_squares = 0;
  for (const std::string_view line : a) {
    const double len = static_cast<double>(line.size()) + 1;
    a_sum += len;
    a_squares += len * len;
  }
  for (const std::string_view line : b) {
    const auto len = static_cast<double>(line.size());
    b_sum += len;
    b_squares += len * len;
  }
  const auto n = static_cast<double>(a.size());
  const auto m = static_cast<double>(b.size());
  return m * a_squares + 2 * a_sum * b_sum + n * b_squares <= PAIRING_MAX_WORK;
}

double similarity(std::string_view l, std::string_view r) {
  if (l.size() > PAIRING_MAX_LINE_BYTES || r.size() > PAIRING_MAX_LINE_BYTES) return 0;
  const double s = line_similarity(l, r, PAIRING_MIN_SIMILARITY);
  return s >= PAIRING_MIN_SIMILARITY ? s : 0;
}

}  // namespace

std::optional<std::vector<LinePair>> pair_similar_lines(std::span<const std::string_view> a,
                                                        std::span<const std::string_view> b) {
  if (!within_work_bound(a, b)) return std::nullopt;
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // best[i][j]: the largest total similarity pairing a[i..] with b[j..].
  const std::size_t width = m + 1;
  std::vector<double> sim(n * m);
  std::vector<double> best((n + 1) * width, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < m; ++j) sim[i * m + j] = similarity(a[i], b[j]);
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t j = m; j-- > 0;) {
      double value = std::max(best[(i + 1) * width + j], best[i * width + j + 1]);
      if (const double s = sim[i * m + j]; s > 0) value = std::max(value, s + best[(i + 1) * width + j + 1]);
      best[i * width + j] = value;
    }
  }
  // Walk from the start, taking a pair whenever it is part of a best
  // pairing, so that of equally good pairings the earliest pairs win.
  std::vector<LinePair> pairs;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < n && j < m) {
    const double here = best[i * width + j];
    const double s = sim[i * m + j];
    if (s > 0 && here == s + best[(i + 1) * width + j + 1]) {
      pairs.push_back({i, j});
      ++i;
      ++j;
    } else if (here == best[(i + 1) * width + j]) {
      ++i;
    } else {
      ++j;
    }
  }
  return pairs;
}

}  // namespace sidelane::diff
