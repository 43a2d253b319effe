#include "text/line_scan.h"


#include <bit>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace sidelane::text {
namespace {

// Bytes per mask word: bit i of a block's mask stands for byte i.
constexpr std::size_t BLOCK = 64;
// Blocks whose masks are built before their terminators are handled: 4 KiB,
// still in the first-level cache when the lines are cut.
constexpr std::size_t BLOCKS_PER_WINDOW = 64;
// Below this many bytes per line on average the line table grows while it is
// filled; above, the reservation is the most it wastes (untouched memory).
constexpr std::size_t RESERVED_BYTES_PER_LINE = 32;

// What the mask builders find besides the terminators.
struct ByteFlags {
  bool high = false;  // a byte >= 0x80
  bool zero = false;  // a byte 0x00
};

using MaskBuilder = void (*)(const char* p, std::size_t blocks, std::uint64_t* terminators, ByteFlags& flags);

// Portable builder: one byte at a time.
[[maybe_unused]] void block_masks_scalar(const char* p, std::size_t blocks, std::uint64_t* terminators, ByteFlags& flags) {
  for (std::size_t k = 0; k < blocks; ++k) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < BLOCK; ++i) {
      const auto byte = static_cast<unsigned char>(p[k * BLOCK + i]);
      if (byte == '\n' || byte == '\r') mask |= std::uint64_t{1} << i;
      flags.high |= byte >= 0x80;
      flags.zero |= byte == 0;
    }
    terminators[k] = mask;
  }
}

#if defined(__x86_64__)
// Every x86-64 processor has SSE2: four 16-byte lanes per block.
void block_masks_sse2(const char* p, std::size_t blocks, std::uint64_t* terminators, ByteFlags& flags) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  __m128i zeros = _mm_setzero_si128();
  int high = 0;
  for (std::size_t k = 0; k < blocks; ++k) {
    std::uint64_t mask = 0;
    for (std::size_t lane = 0; lane < 4; ++lane) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * BLOCK + lane * 16));
      const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, cr));
      mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(ends))) << (lane * 16);
      high |= _mm_movemask_epi8(v);
      zeros = _mm_or_si128(zeros, _mm_cmpeq_epi8(v, zero));
    }
    terminators[k] = mask;
  }
  flags.high |= high != 0;
  flags.zero |= _mm_movemask_epi8(zeros) != 0;
}

[[gnu::target("avx2")]] void block_masks_avx2(const char* p, std::size_t blocks, std::uint64_t* terminators,
                                              ByteFlags& flags) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i zero = _mm256_setzero_si256();
  __m256i zeros = _mm256_setzero_si256();
  __m256i highs = _mm256_setzero_si256();
  for (std::size_t k = 0; k < blocks; ++k) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k * BLOCK));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + k * BLOCK + 32));
    const __m256i ends_a = _mm256_or_si256(_mm256_cmpeq_epi8(a, lf), _mm256_cmpeq_epi8(a, cr));
    const __m256i ends_b = _mm256_or_si256(_mm256_cmpeq_epi8(b, lf), _mm256_cmpeq_epi8(b, cr));
    terminators[k] = static_cast<std::uint32_t>(_mm256_movemask_epi8(ends_a)) |
                     static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(ends_b))) << 32;
    highs = _mm256_or_si256(highs, _mm256_or_si256(a, b));
    zeros = _mm256_or_si256(zeros, _mm256_or_si256(_mm256_cmpeq_epi8(a, zero), _mm256_cmpeq_epi8(b, zero)));
  }
  flags.high |= _mm256_movemask_epi8(highs) != 0;
  flags.zero |= _mm256_movemask_epi8(zeros) != 0;
}
#endif

MaskBuilder pick_mask_builder() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") ? block_masks_avx2 : block_masks_sse2;
#else
  return block_masks_scalar;
#endif
}

// Cuts lines at the terminators it is shown, in order.
class LineCutter {
 public:
  LineCutter(std::string_view text, LineScan& out) : m_text(text), m_out(out) {}

  void terminator_at(std::size_t pos) {
    if (pos == m_skip_lf) return;  // the LF of a CRLF already taken
    const char* data = m_text.data();
    if (data[pos] == '\r') {
      if (pos + 1 < m_text.size() && data[pos + 1] == '\n') {
        end_line(pos, pos + 2);
        m_skip_lf = pos + 1;
        ++m_out.counts.crlf;
      } else {
        end_line(pos, pos + 1);
        ++m_out.counts.cr;
      }
    } else {
      end_line(pos, pos + 1);
      ++m_out.counts.lf;
    }
  }

  void finish() {
    if (m_line_start < m_text.size()) m_out.lines.emplace_back(m_text.data() + m_line_start, m_text.size() - m_line_start);
  }

 private:
  void end_line(std::size_t end, std::size_t next) {
    m_out.lines.emplace_back(m_text.data() + m_line_start, end - m_line_start);
    m_line_start = next;
  }

  std::string_view m_text;
  LineScan& m_out;
  std::size_t m_line_start = 0;
  std::size_t m_skip_lf = SIZE_MAX;
};

}  // namespace

LineScan scan_lines(std::string_view text) {
  static const MaskBuilder build_masks = pick_mask_builder();
  LineScan out;
  out.lines.reserve(text.size() / RESERVED_BYTES_PER_LINE + 1);
  LineCutter cutter(text, out);
  ByteFlags flags;

  const std::size_t whole_blocks = text.size() / BLOCK;
  std::uint64_t masks[BLOCKS_PER_WINDOW];
  for (std::size_t first = 0; first < whole_blocks; first += BLOCKS_PER_WINDOW) {
    const std::size_t blocks = std::min(BLOCKS_PER_WINDOW, whole_blocks - first);
    build_masks(text.data() + first * BLOCK, blocks, masks, flags);
    for (std::size_t k = 0; k < blocks; ++k) {
      for (std::uint64_t bits = masks[k]; bits != 0; bits &= bits - 1) {
        cutter.terminator_at((first + k) * BLOCK + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    }
  }
  // The tail shorter than a block, a byte at a time.
  for (std::size_t pos = whole_blocks * BLOCK; pos < text.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte == '\n' || byte == '\r') cutter.terminator_at(pos);
    flags.high |= byte >= 0x80;
    flags.zero |= byte == 0;
  }
  cutter.finish();
  out.has_zero = flags.zero;
  out.ascii = !flags.high;
  return out;
}

}  // namespace sidelane::text
