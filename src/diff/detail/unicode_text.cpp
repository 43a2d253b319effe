#include "diff/detail/unicode_text.h"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace sidelane::diff::detail {

namespace {

// Lead bytes of the only multi-byte white-space characters: U+0085 and U+00A0
// (C2), U+1680 (E1), U+2000..U+205F (E2), U+3000 (E3). Any other lead byte
// cannot start white space, which keeps the scan to one comparison per byte.
[[nodiscard]] bool may_start_white_space(unsigned char lead) {
  return lead == 0xC2 || lead == 0xE1 || lead == 0xE2 || lead == 0xE3;
}

[[nodiscard]] bool is_ascii_white_space(unsigned char c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20;
}

[[nodiscard]] bool is_ascii(std::string_view text) {
  // OR-ing all bytes lets the compiler vectorise the loop; lines are many.
  unsigned char any = 0;
  for (char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

[[nodiscard]] std::size_t multi_byte_white_space_length(std::string_view text, std::size_t pos) {
  // Decoding from pos with at most one sequence's worth of bytes keeps the
  // int32_t indexes of U8_NEXT small however long the line is.
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data() + pos);
  const auto length = static_cast<int32_t>(std::min<std::size_t>(text.size() - pos, U8_MAX_LENGTH));
  int32_t i = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, i, length, c);
  if (c < 0 || !is_white_space(static_cast<char32_t>(c))) return 0;
  return static_cast<std::size_t>(i);
}

// Byte length of the white-space character at text[pos], 0 when there is none
// (ill-formed UTF-8 included). Inline because it runs once per byte of every
// line, and almost every byte is ASCII or a lead byte that cannot start white
// space.
[[nodiscard]] inline std::size_t white_space_at(std::string_view text, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) return is_ascii_white_space(lead) ? 1 : 0;
  if (!may_start_white_space(lead)) return 0;
  return multi_byte_white_space_length(text, pos);
}

}  // namespace

bool is_white_space(char32_t c) {
  return std::any_of(WHITE_SPACE_RANGES.begin(), WHITE_SPACE_RANGES.end(),
                     [c](const CodePointRange& r) { return r.first <= c && c <= r.last; });
}

void remove_white_space(std::string& text) {
  std::size_t out = 0;
  for (std::size_t in = 0; in < text.size();) {
    if (const std::size_t n = white_space_at(text, in); n != 0) {
      in += n;
      continue;
    }
    text[out++] = text[in++];
  }
  text.resize(out);
}

void collapse_white_space(std::string& text) {
  std::size_t out = 0;
  bool pending_space = false;
  for (std::size_t in = 0; in < text.size();) {
    if (const std::size_t n = white_space_at(text, in); n != 0) {
      in += n;
      pending_space = true;
      continue;
    }
    // A run only becomes a space once text follows it, so runs at either end
    // vanish. The write position never passes the read position: a run of
    // at least one byte is replaced by exactly one.
    if (pending_space && out != 0) text[out++] = ' ';
    pending_space = false;
    text[out++] = text[in++];
  }
  text.resize(out);
}

void lower_case(std::string& text) {
  if (is_ascii(text)) {
    // For ASCII the full mapping is the A-Z shift; skipping ICU here matters
    // because most lines of most files are ASCII.
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return;
  }
  // ICU measures strings in int32_t; such a line is kept unchanged rather
  // than cut.
  if (text.size() > static_cast<std::size_t>(INT32_MAX)) return;
  std::string lowered;
  lowered.reserve(text.size());
  icu::StringByteSink<std::string> sink(&lowered);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())),
                            sink, nullptr, status);
  // The only remaining failure is running out of memory; the unchanged text
  // is then the least surprising key.
  if (U_SUCCESS(status)) text = std::move(lowered);
}

}  // namespace sidelane::diff::detail
