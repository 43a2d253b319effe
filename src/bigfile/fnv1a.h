// 64-bit FNV-1a, the fingerprint of chunk digests and of binary blocks.
//
//   std::uint64_t h = fnv1a64(text);
//   fnv1a64_blocks(bytes, BLOCK_SIZE, out);   // one hash per block
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace sidelane::bigfile {

inline constexpr std::uint64_t FNV_OFFSET_BASIS = 0xcbf29ce484222325ULL;
inline constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;

[[nodiscard]] constexpr std::uint64_t fnv1a64(std::string_view bytes) {
  std::uint64_t h = FNV_OFFSET_BASIS;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= FNV_PRIME;
  }
  return h;
}

// The FNV-1a hash of each block_size piece of bytes (the last may be
// shorter), written to out, which holds one slot per piece. Gives exactly
// fnv1a64 of each piece, several pieces at a time.
void fnv1a64_blocks(std::string_view bytes, std::size_t block_size, std::span<std::uint64_t> out) noexcept;

}  // namespace sidelane::bigfile
