#include "encoding/encoding.h"

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "encoding/detail/decoders.h"
#include "encoding/utf8.h"

namespace sidelane::encoding {
namespace {

// Read on every decode so it can be switched on in a running session.
constexpr const char* DEBUG_VARIABLE = "SIDELANE_ENC_DEBUG";

constexpr std::string_view UTF8_BOM = UTF8_MARK;
constexpr std::string_view UTF16LE_BOM = "\xFF\xFE";
constexpr std::string_view UTF16BE_BOM = "\xFE\xFF";

// Below four bytes (a single UTF-16 unit) the zero-byte pattern says too
// little: "A\0" is as likely a C string as UTF-16LE.
constexpr std::size_t MIN_ZERO_TEST_SIZE = 4;
// UTF-16 is assumed when more than 2/5 of the units have a zero byte on
// the same side (Latin text in UTF-16 has one in nearly every unit).
// Compared as zeros * 5 > units * 2 so that exactly 40% does not count.
constexpr std::size_t ZERO_RATIO_NUMERATOR = 2;
constexpr std::size_t ZERO_RATIO_DENOMINATOR = 5;
// With fewer zeros, UTF-16 is assumed only when the stray control bytes
// (zeros among them) number at least this many and one per this many units:
// CJK text has about one in ten, alphabets nearly one per unit.
constexpr std::size_t MIN_TEXT_UNIT_CONTROLS = 2;
constexpr std::size_t TEXT_UNIT_CONTROL_SHARE = 32;
// ...and one per this many units when the bytes are also well-formed UTF-8,
// as text in the alphabets is (its units' bytes are below 0x80): there
// nearly every unit has one, while UTF-8 text with zeros in it has a few.
constexpr std::size_t UTF8_TEXT_UNIT_CONTROL_SHARE = 4;

struct ZeroCounts {
  std::size_t even = 0;  // zero bytes at offsets 0, 2, 4, ...
  std::size_t odd = 0;   // zero bytes at offsets 1, 3, 5, ...
};

// Counts zero bytes by parity, 8 bytes per step. Each word adds 1 to a
// byte-wide lane for every zero byte; the lanes are summed before any can
// overflow. Words start at offsets that are multiples of 8, so a lane's
// place in the word has the parity of the offset in the buffer.
ZeroCounts count_zero_bytes(std::string_view bytes) {
  constexpr std::uint64_t LOW_BITS = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t LANE_ONES = 0x0101010101010101ull;
  constexpr std::uint64_t EVERY_OTHER_LANE = 0x00FF00FF00FF00FFull;
  // Lanes hold at most 255.
  constexpr std::size_t WORDS_PER_FLUSH = 255;
  // The low byte of a loaded word is the first byte in memory on little-endian machines.
  constexpr bool LITTLE = std::endian::native == std::endian::little;

  ZeroCounts counts;
  // Sums the four 16-bit lanes of a word.
  const auto sum16 = [](std::uint64_t x) { return static_cast<std::size_t>((x * 0x0001000100010001ull) >> 48); };
  const auto flush = [&](std::uint64_t lanes) {
    const std::size_t low = sum16(lanes & EVERY_OTHER_LANE);
    const std::size_t high = sum16((lanes >> 8) & EVERY_OTHER_LANE);
    counts.even += LITTLE ? low : high;
    counts.odd += LITTLE ? high : low;
  };

  const std::size_t n = bytes.size();
  std::size_t k = 0;
  while (k + 8 <= n) {
    std::uint64_t lanes = 0;
    for (std::size_t w = 0; w < WORDS_PER_FLUSH && k + 8 <= n; ++w, k += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + k, 8);
      // A byte's high bit ends up set exactly when the byte is non-zero:
      // the addition carries into it for any non-zero low seven bits, and
      // the OR keeps a high bit that was already set. No carry crosses bytes.
      const std::uint64_t non_zero = ((word & LOW_BITS) + LOW_BITS) | word;
      lanes += (~non_zero >> 7) & LANE_ONES;
    }
    flush(lanes);
  }
  for (; k < n; ++k) {
    if (bytes[k] == '\0') ++(k % 2 == 0 ? counts.even : counts.odd);
  }
  return counts;
}

[[nodiscard]] bool has_many_zeros(std::size_t zeros, std::size_t units) {
  return zeros * ZERO_RATIO_DENOMINATOR > units * ZERO_RATIO_NUMERATOR;
}

// Characters in well-formed UTF-8: every byte that does not continue a sequence.
[[nodiscard]] std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

// Where this thread's debug lines go instead of standard output, if anywhere.
thread_local std::string* t_held_lines = nullptr;

bool debug_enabled() {
  const char* value = std::getenv(DEBUG_VARIABLE);
  return value != nullptr && detail::is_valid_utf8(value);
}

// The debug line is built first and written with one call, so lines from
// decodes on different threads do not interleave.
void write_debug_line(std::string_view label, std::size_t bytes_read, std::size_t text_chars) {
  if (!debug_enabled()) return;
  std::string line = "ENCDBG ";
  line += label;
  // The decoder always runs to the end of its input, so it never stops for
  // lack of output room.
  line += " result=InputEmpty read=";
  line += std::to_string(bytes_read);
  line += " text_chars=";
  line += std::to_string(text_chars);
  line += '\n';
  if (t_held_lines != nullptr) {
    *t_held_lines += line;
    return;
  }
  write_debug_lines(line);
}

// The same for decoded text, whose characters are counted only when the
// line is wanted.
void write_debug_line(std::string_view label, std::size_t bytes_read, std::string_view text) {
  if (debug_enabled()) write_debug_line(label, bytes_read, count_characters(text));
}

// Every decode ends here: the debug line, then the result record.
DecodedText finish(detail::RawDecoded raw, std::size_t bytes_read, std::string_view label, bool had_bom) {
  write_debug_line(label, bytes_read, raw.text);
  return DecodedText{std::move(raw.text), std::string(label), raw.replacement_chars, had_bom};
}

// Bytes that text in UTF-8 or GBK does not hold: NUL and the C0 controls
// other than tab, line feed, vertical tab, form feed, carriage return and
// escape. (Bytes below 0x20 are always characters of their own there.)
[[nodiscard]] constexpr bool is_stray_control(unsigned value) {
  return value < 0x20 && !(value >= 0x09 && value <= 0x0D) && value != 0x1B;
}

// Whether every unit of bytes read in one byte order is a text character:
// no stray control, no C1 control, no surrogate out of its pair, no U+FFFE
// or U+FFFF (the mark read in the wrong order).
[[nodiscard]] bool reads_as_utf16_text(std::string_view bytes, bool big_endian) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  const auto unit_at = [&](std::size_t k) -> unsigned {
    const unsigned first = in[2 * k];
    const unsigned second = in[2 * k + 1];
    return big_endian ? (first << 8) | second : (second << 8) | first;
  };
  for (std::size_t k = 0; k < units; ++k) {
    const unsigned unit = unit_at(k);
    if (is_stray_control(unit) || (unit >= 0x80 && unit <= 0x9F) || unit >= 0xFFFE) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (k + 1 == units) return false;
      const unsigned next = unit_at(++k);
      if (next < 0xDC00 || next > 0xDFFF) return false;
    }
  }
  return true;
}

// UTF-16 text in the alphabets or CJK holds fewer zero bytes than Latin
// text, but its units still spell its spaces, line ends and ASCII
// punctuation with a zero byte, and its high bytes (and CJK's low ones) are
// often C0 control values. Read as UTF-8 or GBK, such bytes are control
// characters that text does not hold; read as UTF-16 in the right order,
// every unit is a character. The order is the one in which more units are a
// tab, line feed, carriage return or space.
std::optional<Encoding> utf16_by_text_units(std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  const auto is_blank = [](unsigned value) { return value == 0x09 || value == 0x0A || value == 0x0D || value == 0x20; };
  std::size_t controls = 0;
  std::size_t blanks_le = 0;
  std::size_t blanks_be = 0;
  for (std::size_t k = 0; k < units; ++k) {
    const unsigned first = in[2 * k];
    const unsigned second = in[2 * k + 1];
    controls += is_stray_control(first) + is_stray_control(second);
    blanks_le += second == 0 && is_blank(first);
    blanks_be += first == 0 && is_blank(second);
  }
  // A stray zero or two in a UTF-8 or GBK text does not make it UTF-16.
  if (controls < MIN_TEXT_UNIT_CONTROLS || controls * TEXT_UNIT_CONTROL_SHARE < units) return std::nullopt;
  if (blanks_le == blanks_be) return std::nullopt;
  if (controls * UTF8_TEXT_UNIT_CONTROL_SHARE < units && detail::is_valid_utf8(bytes)) return std::nullopt;
  const bool big_endian = blanks_be > blanks_le;
  if (!reads_as_utf16_text(bytes, big_endian)) return std::nullopt;
  return big_endian ? Encoding::Utf16Be : Encoding::Utf16Le;
}

// UTF-16 without a mark. Its zero bytes fill more than 2/5 of the units on
// one side in Latin text: big-endian when on the even side, little-endian on
// the odd side. Text in other scripts, with fewer zeros, is told by its units.
std::optional<Encoding> utf16_without_mark(std::string_view bytes) {
  const std::size_t n = bytes.size();
  if (n % 2 != 0 || n < MIN_ZERO_TEST_SIZE) return std::nullopt;
  if (std::memchr(bytes.data(), 0, n) == nullptr) return std::nullopt;  // the usual case, found fast
  const ZeroCounts zeros = count_zero_bytes(bytes);
  const std::size_t units = n / 2;
  if (has_many_zeros(zeros.even, units)) return Encoding::Utf16Be;
  if (has_many_zeros(zeros.odd, units)) return Encoding::Utf16Le;
  return utf16_by_text_units(bytes);
}

}  // namespace

DecodedText decode_with(Encoding encoding, std::string_view bytes, std::string_view label, bool had_bom) {
  detail::RawDecoded raw;
  switch (encoding) {
    case Encoding::Utf8:
      raw = detail::decode_utf8(bytes);
      break;
    case Encoding::Utf16Le:
      raw = detail::decode_utf16(bytes, false);
      break;
    case Encoding::Utf16Be:
      raw = detail::decode_utf16(bytes, true);
      break;
    case Encoding::Gbk:
      raw = detail::decode_gbk(bytes);
      break;
  }
  return finish(std::move(raw), bytes.size(), label, had_bom);
}

DecodedText detect_and_decode(std::string_view bytes) {
  if (bytes.starts_with(UTF8_BOM)) {
    return decode_with(Encoding::Utf8, bytes.substr(UTF8_BOM.size()), LABEL_UTF8_BOM, true);
  }
  if (bytes.starts_with(UTF16LE_BOM)) {
    return decode_with(Encoding::Utf16Le, bytes.substr(UTF16LE_BOM.size()), LABEL_UTF16LE, true);
  }
  if (bytes.starts_with(UTF16BE_BOM)) {
    return decode_with(Encoding::Utf16Be, bytes.substr(UTF16BE_BOM.size()), LABEL_UTF16BE, true);
  }

  const std::size_t n = bytes.size();
  // UTF-16 is tested before UTF-8 validity: zero bytes are valid UTF-8, so
  // ASCII or Cyrillic text in UTF-16 would otherwise pass as UTF-8.
  if (auto utf16 = utf16_without_mark(bytes)) {
    return *utf16 == Encoding::Utf16Be ? decode_with(Encoding::Utf16Be, bytes, LABEL_UTF16BE, false)
                                       : decode_with(Encoding::Utf16Le, bytes, LABEL_UTF16LE, false);
  }

  // Well-formed UTF-8 decodes to itself: the scan that proves it also
  // counts its U+FFFD, so the bytes are not decoded a second time.
  const detail::Utf8Scan scan = detail::scan_utf8(bytes);
  if (scan.valid_length == n) {
    return finish({std::string(bytes), scan.replacement_chars}, n, LABEL_UTF8, false);
  }

  // UTF-16 has an even length (its odd tail byte would be an error anyway).
  if (n % 2 == 1) return decode_with(Encoding::Gbk, bytes, LABEL_GBK, false);

  // The three candidates are scored without writing their text; only the
  // winner is then decoded. The debug lines are those of three decodes.
  const detail::DecodeScore gbk = detail::score_gbk(bytes);
  write_debug_line(LABEL_GBK, n, gbk.chars);
  const detail::DecodeScore le = detail::score_utf16(bytes, false);
  write_debug_line(LABEL_UTF16LE, n, le.chars);
  const detail::DecodeScore be = detail::score_utf16(bytes, true);
  write_debug_line(LABEL_UTF16BE, n, be.chars);
  // Ties go to GBK, then to little-endian, the more common UTF-16.
  const bool le_wins = le.score >= be.score;
  const std::uint64_t utf16_score = le_wins ? le.score : be.score;
  detail::RawDecoded raw;
  std::string_view label = LABEL_GBK;
  if (utf16_score > gbk.score) {
    raw = detail::decode_utf16(bytes, !le_wins);
    label = le_wins ? LABEL_UTF16LE : LABEL_UTF16BE;
  } else {
    raw = detail::decode_gbk(bytes);
  }
  return DecodedText{std::move(raw.text), std::string(label), raw.replacement_chars, false};
}

DecodedText detect_and_decode(std::string&& bytes) {
  // Well-formed UTF-8, with or without its mark, is the common case and
  // decodes to itself: keep the caller's buffer instead of copying it.
  if (const std::optional<Utf8View> utf8 = view_as_utf8(bytes)) {
    DecodedText decoded{{}, std::string(utf8->encoding), utf8->replacement_chars, utf8->had_bom};
    if (utf8->had_bom) bytes.erase(0, UTF8_BOM.size());
    decoded.text = std::move(bytes);
    return decoded;
  }
  return detect_and_decode(std::string_view(bytes));
}

std::optional<Utf8View> view_as_utf8(std::string_view bytes, const ByteFacts& facts) {
  const bool utf8_mark = bytes.starts_with(UTF8_BOM);
  if (!utf8_mark && (bytes.starts_with(UTF16LE_BOM) || bytes.starts_with(UTF16BE_BOM))) return std::nullopt;
  // UTF-16 without a mark is tested before UTF-8 validity, as
  // detect_and_decode does; a mark says UTF-8 whatever the zeros.
  if (!utf8_mark && facts.may_have_zero && utf16_without_mark(bytes)) return std::nullopt;
  const std::string_view body = utf8_mark ? bytes.substr(UTF8_BOM.size()) : bytes;
  std::size_t replacements = 0;
  if (facts.may_have_high) {
    const detail::Utf8Scan scan = detail::scan_utf8(body);
    if (scan.valid_length != body.size()) return std::nullopt;
    replacements = scan.replacement_chars;
  }
  const std::string_view label = utf8_mark ? LABEL_UTF8_BOM : LABEL_UTF8;
  write_debug_line(label, body.size(), body);
  return Utf8View{body, label, replacements, utf8_mark};
}

bool may_be_utf8(std::string_view prefix) {
  const bool utf8_mark = prefix.starts_with(UTF8_BOM);
  if (!utf8_mark && (prefix.starts_with(UTF16LE_BOM) || prefix.starts_with(UTF16BE_BOM))) return false;
  if (!utf8_mark && std::memchr(prefix.data(), 0, prefix.size()) != nullptr) return false;
  // The cut may split the last character: up to three bytes may be left over.
  const std::size_t valid = detail::scan_utf8(prefix).valid_length;
  return valid + MAX_UTF8_BYTES > prefix.size();
}

HeldDebugLines::HeldDebugLines() : m_outer(t_held_lines) { t_held_lines = &m_lines; }

HeldDebugLines::~HeldDebugLines() { t_held_lines = m_outer; }

void write_debug_lines(std::string_view lines) {
  if (lines.empty()) return;
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fflush(stdout);
}

}  // namespace sidelane::encoding
