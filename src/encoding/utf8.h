// UTF-8 reading and writing shared by the decoders, the encoders, the
// detection scoring and the folder comparison's path texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sidelane::encoding {

// Not a Unicode scalar value, so it cannot be confused with a decoded one.
inline constexpr char32_t UTF8_MALFORMED = 0xFFFFFFFF;
inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;
// The longest UTF-8 form of one code point.
inline constexpr std::size_t MAX_UTF8_BYTES = 4;
// A word of 8 bytes is scanned at once for ASCII runs.
inline constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

// Length of the run of ASCII bytes at the start of p[0, n), testing a word
// of 8 bytes at a time: large files are mostly ASCII and this is their
// hot loop.
[[nodiscard]] inline std::size_t ascii_run_length(const unsigned char* p, std::size_t n) {
  std::size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + k, 8);
    if (word & HIGH_BITS) break;
  }
  while (k < n && p[k] < 0x80) ++k;
  return k;
}

// Reads one code point at p[i] (i < n) with the WHATWG UTF-8 decoder and
// advances i. A malformed sequence returns UTF8_MALFORMED having consumed
// only its maximal subpart: the first byte outside the allowed range is
// left for the next read (a truncated sequence at the end of the input
// consumes everything left), so "F0 80" gives two errors and "F0 9F 98 41"
// gives one error and then 'A'.
[[nodiscard]] inline char32_t utf8_next(const unsigned char* p, std::size_t n, std::size_t& i) {
  const unsigned lead = p[i++];
  if (lead < 0x80) return lead;
  unsigned needed = 0;
  char32_t code_point = 0;
  // The second byte's range excludes overlong forms (E0, F0), surrogates
  // (ED) and values above U+10FFFF (F4); later bytes are plain 80..BF.
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    needed = 1;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
    needed = 2;
    code_point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
    needed = 3;
    code_point = lead & 0x07;
  } else {
    return UTF8_MALFORMED;
  }
  for (; needed > 0; --needed) {
    if (i == n) return UTF8_MALFORMED;
    const unsigned byte = p[i];
    if (byte < lower || byte > upper) return UTF8_MALFORMED;
    ++i;
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
  }
  return code_point;
}

// Advances i over well-formed UTF-8 in p[0, n) and returns where it
// stopped: at the first malformed sequence, at n, or at the first
// character boundary at or after stop (stop <= n, so at most
// MAX_UTF8_BYTES - 1 past it). Counts the U+FFFD characters passed over.
// The two- and three-byte forms whose continuation bytes may take any
// value are checked inline, because they carry most non-ASCII text.
[[nodiscard]] inline std::size_t skip_valid_utf8(const unsigned char* p, std::size_t n, std::size_t i,
                                                 std::size_t stop, std::size_t& replacements) {
  constexpr unsigned CONTINUATION_MASK = 0xC0;
  constexpr unsigned CONTINUATION = 0x80;
  const auto continues = [&](std::size_t k) { return (p[k] & CONTINUATION_MASK) == CONTINUATION; };
  while (i < stop) {
    const unsigned lead = p[i];
    if (lead < 0x80) {
      i += ascii_run_length(p + i, stop - i);
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      if (i + 1 >= n || !continues(i + 1)) break;
      i += 2;
      continue;
    }
    if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED) {
      if (i + 2 >= n || !continues(i + 1) || !continues(i + 2)) break;
      if (lead == 0xEF && p[i + 1] == 0xBF && p[i + 2] == 0xBD) ++replacements;
      i += 3;
      continue;
    }
    // E0, ED and four-byte leads restrict their second byte; anything else is malformed.
    std::size_t next = i;
    if (utf8_next(p, n, next) == UTF8_MALFORMED) break;
    i = next;
  }
  return i;
}

// Writes a scalar value as UTF-8 at out (room for MAX_UTF8_BYTES) and
// returns the byte count.
inline std::size_t write_utf8(char* out, char32_t code_point) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code_point >> 12));
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code_point >> 18));
  out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

}  // namespace sidelane::encoding
