// The WHATWG decoders behind decode.h: replacement (non-fatal) mode, no
// byte-order-mark handling, the whole input decoded. Detection (detect.h)
// runs the same decoders scored instead of written, and the UTF-8 scan.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sidelane::encoding::detail {

struct RawDecoded {
  std::string text;                   // UTF-8
  std::size_t replacement_chars = 0;  // U+FFFD in text, produced or decoded
};

[[nodiscard]] RawDecoded decode_utf8(std::string_view bytes);
[[nodiscard]] RawDecoded decode_utf16(std::string_view bytes, bool big_endian);
// The WHATWG GBK decoder, which is the gb18030 decoder (four-byte sequences included).
[[nodiscard]] RawDecoded decode_gbk(std::string_view bytes);

// Plausibility of decoded text as the sum of its characters' scores, in half
// points so that all sums are exact integers: common text characters 1.0,
// CJK and its punctuation 2.0, anything else 0.5, U+FFFD nothing. Candidates
// for the same bytes are compared by their sums.
inline constexpr std::uint64_t SCORE_TEXT = 2;
inline constexpr std::uint64_t SCORE_CJK = 4;
inline constexpr std::uint64_t SCORE_OTHER = 1;
inline constexpr std::uint64_t SCORE_REPLACEMENT = 0;

[[nodiscard]] constexpr std::uint64_t character_score(char32_t c) {
  if (c == 0xFFFD) return SCORE_REPLACEMENT;
  if ((c >= 0x20 && c <= 0x7E) || c == '\t' || c == '\n' || c == '\r') return SCORE_TEXT;
  if ((c >= 0x4E00 && c <= 0x9FFF) ||  // CJK unified ideographs
      (c >= 0x3000 && c <= 0x303F) ||  // CJK symbols and punctuation
      (c >= 0xFF00 && c <= 0xFFEF) ||  // full-width and half-width forms
      (c >= 0x2000 && c <= 0x206F)) {  // general punctuation
    return SCORE_CJK;
  }
  return SCORE_OTHER;
}

// A decoding scored instead of written: the plausibility sum and the number
// of characters the decoder would produce.
struct DecodeScore {
  std::uint64_t score = 0;
  std::size_t chars = 0;
};

[[nodiscard]] DecodeScore score_utf16(std::string_view bytes, bool big_endian);
[[nodiscard]] DecodeScore score_gbk(std::string_view bytes);

struct Utf8Scan {
  std::size_t valid_length = 0;       // length of the longest well-formed prefix
  std::size_t replacement_chars = 0;  // U+FFFD characters in that prefix
};

// One pass over bytes: how much of it is well-formed UTF-8. When all of it
// is, the decoded text is the bytes themselves.
[[nodiscard]] Utf8Scan scan_utf8(std::string_view bytes);

// True when the UTF-8 decoder would report no error for bytes.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

}  // namespace sidelane::encoding::detail
