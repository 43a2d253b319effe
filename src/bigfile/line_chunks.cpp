#include "bigfile/line_chunks.h"

#include <algorithm>
#include <cstring>

#include "bigfile/cpu_features.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sidelane::bigfile {
namespace {

#if defined(__x86_64__)
// 32 bytes a step where the processor has AVX2 (chosen at run time, the
// build targets plain x86-64): line counting runs over every byte of a
// large file, and this halves its instructions.
__attribute__((target("avx2"))) std::uint64_t count_line_feeds_avx2(const char*& p, std::size_t& n) {
  constexpr std::size_t MAX_LANE_STEPS = 255;
  const __m256i line_feed = _mm256_set1_epi8('\n');
  std::uint64_t count = 0;
  while (n >= 32) {
    __m256i lanes = _mm256_setzero_si256();
    std::size_t steps = 0;
    for (; steps < MAX_LANE_STEPS && n >= 32; ++steps, p += 32, n -= 32) {
      const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(chunk, line_feed));
    }
    const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    count += static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 0)) +
             static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 1)) +
             static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 2)) +
             static_cast<std::uint64_t>(_mm256_extract_epi64(sums, 3));
  }
  return count;
}
#endif

}  // namespace

bool cut_line_chunks(std::string_view bytes, std::size_t target, std::vector<ByteRange>& out,
                     const std::function<bool(ByteRange)>& passed) {
  const std::uint64_t size = bytes.size();
  std::uint64_t start = 0;
  while (start < size) {
    std::uint64_t end = size;
    for (std::uint64_t from = start + target; start + target < size && from < size; from += SCAN_WINDOW) {
      const auto window = static_cast<std::size_t>(std::min<std::uint64_t>(SCAN_WINDOW, size - from));
      const void* found = std::memchr(bytes.data() + from, '\n', window);
      if (found != nullptr) {
        end = static_cast<std::uint64_t>(static_cast<const char*>(found) - bytes.data()) + 1;
        break;
      }
      if (passed && !passed({from, from + window})) return false;
    }
    out.push_back({start, end});
    start = end;
  }
  return true;
}

std::vector<ByteRange> cut_line_chunks(std::string_view bytes, std::size_t target) {
  std::vector<ByteRange> chunks;
  (void)cut_line_chunks(bytes, target, chunks, {});  // never stopped without a listener
  return chunks;
}

std::uint64_t count_line_feeds(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  std::uint64_t count = 0;
#if defined(__x86_64__)
  if (has_avx2()) count += count_line_feeds_avx2(p, n);  // leaves fewer than 32 bytes
#endif
#if defined(__SSE2__)
  // Matches are summed per byte lane (a match is -1, so subtracting adds 1)
  // and folded into the total before any lane can pass 255.
  constexpr std::size_t MAX_LANE_STEPS = 255;
  const __m128i line_feed = _mm_set1_epi8('\n');
  while (n >= 16) {
    __m128i lanes = _mm_setzero_si128();
    std::size_t steps = 0;
    for (; steps < MAX_LANE_STEPS && n >= 16; ++steps, p += 16, n -= 16) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(chunk, line_feed));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; n > 0; --n, ++p) count += *p == '\n' ? 1 : 0;
  return count;
}

}  // namespace sidelane::bigfile
