#include "diff/inline_diff.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diff/sequence_diff.h"

namespace sidelane::diff {

namespace {

// An invalid byte becomes its own element with a value above the last Unicode
// scalar value, so it never equals a real character and no byte is lost.
constexpr char32_t INVALID_BYTE_BASE = 0x110000;

// A line as Unicode scalar values plus the byte offset where each starts;
// offsets has one extra entry (the line's size) so that character range
// [i, j) is bytes [offsets[i], offsets[j]).
struct DecodedLine {
  std::vector<char32_t> chars;
  std::vector<std::size_t> offsets;
};

// Length of the well-formed UTF-8 sequence at text[pos], or 0 if there is
// none (the accepted forms are those of Unicode's table of well-formed byte
// sequences: no overlongs, no surrogates, nothing above U+10FFFF).
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos, char32_t& value) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) {
    value = lead;
    return 1;
  }
  std::size_t len = 0;
  std::uint8_t second_lo = 0x80;
  std::uint8_t second_hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    if (lead == 0xE0) second_lo = 0xA0;
    if (lead == 0xED) second_hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    if (lead == 0xF0) second_lo = 0x90;
    if (lead == 0xF4) second_hi = 0x8F;
  } else {
    return 0;
  }
  if (pos + len > text.size()) return 0;
  if (byte(1) < second_lo || byte(1) > second_hi) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  char32_t cp = lead & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (byte(i) & 0x3F);
  value = cp;
  return len;
}

DecodedLine decode(std::string_view text) {
  DecodedLine line;
  line.chars.reserve(text.size());
  line.offsets.reserve(text.size() + 1);
  std::size_t pos = 0;
  while (pos < text.size()) {
    char32_t value = 0;
    std::size_t len = utf8_sequence_length(text, pos, value);
    if (len == 0) {
      value = INVALID_BYTE_BASE + static_cast<std::uint8_t>(text[pos]);
      len = 1;
    }
    line.chars.push_back(value);
    line.offsets.push_back(pos);
    pos += len;
  }
  line.offsets.push_back(text.size());
  return line;
}

// Collects one side's segments; unchanged text accumulates until a change
// (on either side) or the end closes it.
class SegmentBuilder {
 public:
  SegmentBuilder(std::string_view text, const DecodedLine& line) : m_text(text), m_line(line) {}

  void add_unchanged(std::size_t start, std::size_t len) {
    if (m_pending_begin == m_pending_end) m_pending_begin = m_line.offsets[start];
    m_pending_end = m_line.offsets[start + len];
  }

  void close_pending() {
    if (m_pending_begin == m_pending_end) return;
    m_segments.push_back(
        {std::string(m_text.substr(m_pending_begin, m_pending_end - m_pending_begin)), false});
    m_pending_begin = m_pending_end;
  }

  void add_changed(std::size_t start, std::size_t len) {
    if (len == 0) return;
    const std::size_t begin = m_line.offsets[start];
    const std::size_t end = m_line.offsets[start + len];
    m_segments.push_back({std::string(m_text.substr(begin, end - begin)), true});
  }

  std::vector<Segment> take() { return std::move(m_segments); }

 private:
  std::string_view m_text;
  const DecodedLine& m_line;
  std::size_t m_pending_begin = 0;  // pending unchanged bytes [begin, end)
  std::size_t m_pending_end = 0;
  std::vector<Segment> m_segments;
};

}  // namespace

InlineSegments inline_segments(std::string_view left, std::string_view right) {
  const DecodedLine left_line = decode(left);
  const DecodedLine right_line = decode(right);
  const std::vector<DiffOp> ops = diff_sequences<char32_t>(
      std::span<const char32_t>(left_line.chars), std::span<const char32_t>(right_line.chars));

  SegmentBuilder a(left, left_line);
  SegmentBuilder b(right, right_line);
  for (const DiffOp& op : ops) {
    if (op.kind == OpKind::Equal) {
      a.add_unchanged(op.a_start, op.a_len);
      b.add_unchanged(op.b_start, op.b_len);
    } else {
      // Both sides close at every change, so a side whose own range is empty
      // shows the split where the other side's text was inserted or removed.
      a.close_pending();
      b.close_pending();
      a.add_changed(op.a_start, op.a_len);
      b.add_changed(op.b_start, op.b_len);
    }
  }
  a.close_pending();
  b.close_pending();
  return {a.take(), b.take()};
}

namespace {

// Characters both lines hold, counted with multiplicity and ignoring order:
// no common subsequence is longer.
std::size_t shared_characters(std::vector<char32_t> a, std::vector<char32_t> b) {
  std::ranges::sort(a);
  std::ranges::sort(b);
  std::size_t shared = 0;
  for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
    if (a[i] < b[j]) {
      ++i;
    } else if (b[j] < a[i]) {
      ++j;
    } else {
      ++shared;
      ++i;
      ++j;
    }
  }
  return shared;
}

}  // namespace

double line_similarity(std::string_view left, std::string_view right, double at_least) {
  const DecodedLine a = decode(left);
  const DecodedLine b = decode(right);
  const std::size_t total = a.chars.size() + b.chars.size();
  if (total == 0) return 1;
  const auto ratio = [&](std::size_t common) { return 2.0 * static_cast<double>(common) / static_cast<double>(total); };
  if (ratio(std::min(a.chars.size(), b.chars.size())) < at_least) return 0;
  if (ratio(shared_characters(a.chars, b.chars)) < at_least) return 0;
  std::size_t common = 0;
  for (const DiffOp& op : diff_sequences<char32_t>(std::span<const char32_t>(a.chars), std::span<const char32_t>(b.chars)))
    if (op.kind == OpKind::Equal) common += op.a_len;
  return ratio(common);
}

}  // namespace sidelane::diff
