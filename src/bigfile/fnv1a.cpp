#include "bigfile/fnv1a.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define SIDELANE_FNV_AVX512 1
#endif

namespace sidelane::bigfile {
namespace {

// FNV-1a is one multiply per byte in a strict chain, so one block alone runs
// at the multiplier's latency (about 0.8 GB/s). Independent blocks side by
// side keep the multipliers busy instead: eight scalar lanes reach about
// 3.3 GB/s per core, and on CPUs with AVX-512 two vectors of eight lanes
// beside the eight scalar ones about 4.1 GB/s (the vector and the scalar
// multipliers sit on different execution ports).
constexpr std::size_t SCALAR_LANES = 8;

void hash_scalar_lanes(const unsigned char* first, std::size_t block_size, std::uint64_t* out) noexcept {
  std::uint64_t h[SCALAR_LANES];
  for (auto& v : h) v = FNV_OFFSET_BASIS;
  for (std::size_t i = 0; i < block_size; ++i) {
    // Fully unrolled so that the eight hashes live in registers.
#pragma GCC unroll 8
    for (std::size_t lane = 0; lane < SCALAR_LANES; ++lane) {
      h[lane] = (h[lane] ^ first[lane * block_size + i]) * FNV_PRIME;
    }
  }
  for (std::size_t lane = 0; lane < SCALAR_LANES; ++lane) out[lane] = h[lane];
}

#ifdef SIDELANE_FNV_AVX512
constexpr std::size_t VECTORS = 2;
constexpr std::size_t VECTOR_LANES = 8;
constexpr std::size_t WIDE_LANES = VECTORS * VECTOR_LANES + SCALAR_LANES;
// Each vector lane loads eight bytes of its block at a time.
constexpr std::size_t WIDE_STEP = 8;
constexpr __mmask8 ALL_LANES = 0xFF;

bool has_avx512() {
  static const bool supported = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq");
  return supported;
}

// Blocks 0..15 in the vector lanes, 16..23 in scalar lanes; block_size must
// be a multiple of WIDE_STEP.
__attribute__((target("avx512f,avx512dq"))) void hash_wide_lanes(const unsigned char* first,
                                                                 std::size_t block_size,
                                                                 std::uint64_t* out) noexcept {
  const auto stride = static_cast<long long>(block_size);
  __m512i h[VECTORS];
  __m512i offsets[VECTORS];
  for (std::size_t v = 0; v < VECTORS; ++v) {
    const long long base = static_cast<long long>(v * VECTOR_LANES);
    h[v] = _mm512_set1_epi64(static_cast<long long>(FNV_OFFSET_BASIS));
    offsets[v] = _mm512_mullo_epi64(_mm512_setr_epi64(base, base + 1, base + 2, base + 3, base + 4, base + 5,
                                                      base + 6, base + 7),
                                    _mm512_set1_epi64(stride));
  }
  std::uint64_t s[SCALAR_LANES];
  for (auto& x : s) x = FNV_OFFSET_BASIS;
  const unsigned char* scalar_first = first + VECTORS * VECTOR_LANES * block_size;
  const __m512i low_byte = _mm512_set1_epi64(0xFF);
  const __m512i prime = _mm512_set1_epi64(static_cast<long long>(FNV_PRIME));

  for (std::size_t i = 0; i < block_size; i += WIDE_STEP) {
    __m512i words[VECTORS];
    // The masked forms with an explicit zero source: the plain ones start from
    // an undefined vector, which g++ 12 reports as maybe uninitialised.
    for (std::size_t v = 0; v < VECTORS; ++v) {
      words[v] = _mm512_mask_i64gather_epi64(_mm512_setzero_si512(), ALL_LANES, offsets[v], first + i, 1);
    }
#pragma GCC unroll 8
    for (std::size_t b = 0; b < WIDE_STEP; ++b) {
      for (std::size_t v = 0; v < VECTORS; ++v) {
        const __m512i byte =
            _mm512_and_si512(_mm512_maskz_srli_epi64(ALL_LANES, words[v], static_cast<unsigned>(8 * b)), low_byte);
        h[v] = _mm512_mullo_epi64(_mm512_xor_si512(h[v], byte), prime);
      }
#pragma GCC unroll 8
      for (std::size_t lane = 0; lane < SCALAR_LANES; ++lane) {
        s[lane] = (s[lane] ^ scalar_first[lane * block_size + i + b]) * FNV_PRIME;
      }
    }
  }
  for (std::size_t v = 0; v < VECTORS; ++v) _mm512_storeu_si512(out + v * VECTOR_LANES, h[v]);
  for (std::size_t lane = 0; lane < SCALAR_LANES; ++lane) out[VECTORS * VECTOR_LANES + lane] = s[lane];
}
#endif

}  // namespace

void fnv1a64_blocks(std::string_view bytes, std::size_t block_size, std::span<std::uint64_t> out) noexcept {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t full_blocks = bytes.size() / block_size;
  std::size_t k = 0;
#ifdef SIDELANE_FNV_AVX512
  if (block_size % WIDE_STEP == 0 && has_avx512()) {
    for (; k + WIDE_LANES <= full_blocks; k += WIDE_LANES) hash_wide_lanes(data + k * block_size, block_size, &out[k]);
  }
#endif
  for (; k + SCALAR_LANES <= full_blocks; k += SCALAR_LANES) {
    hash_scalar_lanes(data + k * block_size, block_size, &out[k]);
  }
  for (; k * block_size < bytes.size(); ++k) {
    const std::size_t start = k * block_size;
    const std::size_t length = bytes.size() - start < block_size ? bytes.size() - start : block_size;
    out[k] = fnv1a64(bytes.substr(start, length));
  }
}

}  // namespace sidelane::bigfile
