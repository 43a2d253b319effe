#include "encoding/detect.h"

#include <bit>
#include <cstring>

#include "encoding/detail/decoders.h"
#include "encoding/utf8.h"

namespace sidelane::encoding {
namespace {

constexpr std::string_view UTF16LE_MARK = "\xFF\xFE";
constexpr std::string_view UTF16BE_MARK = "\xFE\xFF";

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

// The UTF-8 scan of some bytes, made at most once however many rules ask.
class Utf8Facts {
 public:
  explicit Utf8Facts(std::string_view bytes) : m_bytes(bytes) {}

  const detail::Utf8Scan& scan() {
    if (!m_scan) m_scan = detail::scan_utf8(m_bytes);
    return *m_scan;
  }
  bool well_formed() { return scan().valid_length == m_bytes.size(); }

 private:
  std::string_view m_bytes;
  std::optional<detail::Utf8Scan> m_scan;
};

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
std::optional<Encoding> utf16_by_text_units(std::string_view bytes, Utf8Facts& utf8) {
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
  if (controls * UTF8_TEXT_UNIT_CONTROL_SHARE < units && utf8.well_formed()) return std::nullopt;
  const bool big_endian = blanks_be > blanks_le;
  if (!reads_as_utf16_text(bytes, big_endian)) return std::nullopt;
  return big_endian ? Encoding::Utf16Be : Encoding::Utf16Le;
}

// UTF-16 without a mark. Its zero bytes fill more than 2/5 of the units on
// one side in Latin text: big-endian when on the even side, little-endian on
// the odd side. Text in other scripts, with fewer zeros, is told by its units.
// utf8 is the scan of the same bytes.
std::optional<Encoding> utf16_without_mark(std::string_view bytes, Utf8Facts& utf8) {
  const std::size_t n = bytes.size();
  if (n % 2 != 0 || n < MIN_ZERO_TEST_SIZE) return std::nullopt;
  if (std::memchr(bytes.data(), 0, n) == nullptr) return std::nullopt;  // the usual case, found fast
  const ZeroCounts zeros = count_zero_bytes(bytes);
  const std::size_t units = n / 2;
  if (has_many_zeros(zeros.even, units)) return Encoding::Utf16Be;
  if (has_many_zeros(zeros.odd, units)) return Encoding::Utf16Le;
  return utf16_by_text_units(bytes, utf8);
}

[[nodiscard]] std::string_view utf16_label(Encoding encoding) {
  return encoding == Encoding::Utf16Be ? LABEL_UTF16BE : LABEL_UTF16LE;
}

Detection found(Encoding encoding, std::string_view label, DetectedBy reason, std::size_t mark_size = 0) {
  Detection d;
  d.encoding = encoding;
  d.label = label;
  d.mark_size = mark_size;
  d.reason = reason;
  return d;
}

// The three candidates are scored without writing their text. Ties go to
// GBK, then to little-endian, the more common UTF-16.
Detection best_scoring(std::string_view bytes) {
  const detail::DecodeScore gbk = detail::score_gbk(bytes);
  const detail::DecodeScore le = detail::score_utf16(bytes, false);
  const detail::DecodeScore be = detail::score_utf16(bytes, true);
  const bool le_wins = le.score >= be.score;
  const std::uint64_t utf16_score = le_wins ? le.score : be.score;
  Detection d = utf16_score > gbk.score
                    ? found(le_wins ? Encoding::Utf16Le : Encoding::Utf16Be, le_wins ? LABEL_UTF16LE : LABEL_UTF16BE,
                            DetectedBy::Scores)
                    : found(Encoding::Gbk, LABEL_GBK, DetectedBy::Scores);
  d.scores = {{LABEL_GBK, gbk.score, gbk.chars}, {LABEL_UTF16LE, le.score, le.chars}, {LABEL_UTF16BE, be.score, be.chars}};
  return d;
}

}  // namespace

Detection detect_encoding(std::string_view bytes) {
  // After a mark nothing is read: the decoder is the first to read the text.
  if (bytes.starts_with(UTF8_MARK)) return found(Encoding::Utf8, LABEL_UTF8_BOM, DetectedBy::Mark, UTF8_MARK.size());
  if (bytes.starts_with(UTF16LE_MARK)) return found(Encoding::Utf16Le, LABEL_UTF16LE, DetectedBy::Mark, 2);
  if (bytes.starts_with(UTF16BE_MARK)) return found(Encoding::Utf16Be, LABEL_UTF16BE, DetectedBy::Mark, 2);

  Utf8Facts utf8(bytes);
  // UTF-16 is tested before UTF-8 validity: zero bytes are valid UTF-8, so
  // ASCII or Cyrillic text in UTF-16 would otherwise pass as UTF-8.
  if (const auto utf16 = utf16_without_mark(bytes, utf8)) {
    return found(*utf16, utf16_label(*utf16), DetectedBy::Utf16Pattern);
  }
  if (utf8.well_formed()) {
    Detection d = found(Encoding::Utf8, LABEL_UTF8, DetectedBy::WellFormedUtf8);
    d.utf8_replacements = utf8.scan().replacement_chars;
    return d;
  }
  // UTF-16 has an even length (its odd tail byte would be an error anyway).
  if (bytes.size() % 2 == 1) return found(Encoding::Gbk, LABEL_GBK, DetectedBy::OddLength);
  return best_scoring(bytes);
}

std::optional<Detection> detect_well_formed_utf8(std::string_view bytes, const ByteFacts& facts) {
  const bool utf8_mark = bytes.starts_with(UTF8_MARK);
  if (!utf8_mark && (bytes.starts_with(UTF16LE_MARK) || bytes.starts_with(UTF16BE_MARK))) return std::nullopt;
  const std::string_view body = utf8_mark ? bytes.substr(UTF8_MARK.size()) : bytes;
  Utf8Facts utf8(body);
  // A mark says UTF-8 whatever the zeros.
  if (!utf8_mark && facts.may_have_zero && utf16_without_mark(bytes, utf8)) return std::nullopt;
  std::size_t replacements = 0;
  if (facts.may_have_high) {
    if (!utf8.well_formed()) return std::nullopt;
    replacements = utf8.scan().replacement_chars;
  }
  Detection d = utf8_mark ? found(Encoding::Utf8, LABEL_UTF8_BOM, DetectedBy::Mark, UTF8_MARK.size())
                          : found(Encoding::Utf8, LABEL_UTF8, DetectedBy::WellFormedUtf8);
  d.utf8_replacements = replacements;
  return d;
}

bool may_be_utf8(std::string_view prefix) {
  const bool utf8_mark = prefix.starts_with(UTF8_MARK);
  if (!utf8_mark && (prefix.starts_with(UTF16LE_MARK) || prefix.starts_with(UTF16BE_MARK))) return false;
  if (!utf8_mark && std::memchr(prefix.data(), 0, prefix.size()) != nullptr) return false;
  // The cut may split the last character: up to three bytes may be left over.
  const std::size_t valid = detail::scan_utf8(prefix).valid_length;
  return valid + MAX_UTF8_BYTES > prefix.size();
}

}  // namespace sidelane::encoding
