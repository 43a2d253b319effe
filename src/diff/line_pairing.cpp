#include "diff/line_pairing.h"

#include <algorithm>

#include "diff/inline_diff.h"

namespace sidelane::diff {
namespace {

// Within the bound: the sum over all line pairs of (bytes of both lines + 1).
// Bytes count at least as much as characters, so the bound is never passed
// in characters when it holds in bytes.
bool within_work_bound(std::span<const std::string_view> a, std::span<const std::string_view> b) {
  std::size_t a_bytes = 0;
  std::size_t b_bytes = 0;
  for (const std::string_view line : a) a_bytes += line.size();
  for (const std::string_view line : b) b_bytes += line.size();
  // Each factor is checked before it is multiplied, so nothing overflows.
  const auto product_fits = [](std::size_t x, std::size_t y, std::size_t limit) { return y == 0 || x <= limit / y; };
  if (!product_fits(a.size(), b.size(), PAIRING_MAX_WORK) || !product_fits(a_bytes, b.size(), PAIRING_MAX_WORK) ||
      !product_fits(b_bytes, a.size(), PAIRING_MAX_WORK))
    return false;
  return a.size() * b.size() + a_bytes * b.size() + b_bytes * a.size() <= PAIRING_MAX_WORK;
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
