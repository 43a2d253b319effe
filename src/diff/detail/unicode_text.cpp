#include "diff/detail/unicode_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>

#include "diff/detail/lower_case_tables.h"
#include "encoding/utf8.h"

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

[[nodiscard]] const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

[[nodiscard]] std::size_t multi_byte_white_space_length(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  const char32_t c = encoding::utf8_next(bytes_of(text), text.size(), end);
  if (c == encoding::UTF8_MALFORMED || !is_white_space(c)) return 0;
  return end - pos;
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

[[nodiscard]] char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

void append_utf8(std::string& out, char32_t c) {
  char buffer[encoding::MAX_UTF8_BYTES];
  out.append(buffer, encoding::write_utf8(buffer, c));
}

void append_lower(std::string& out, char32_t c) {
  namespace tables = lower_case_tables;
  const std::int32_t value = tables::BLOCKS[tables::BLOCK_OF[c >> tables::BLOCK_BITS]][c & (tables::BLOCK_SIZE - 1)];
  if (value >= tables::MULTI) out += tables::MULTI_LOWER[value - tables::MULTI];
  else append_utf8(out, static_cast<char32_t>(static_cast<std::int32_t>(c) + value));
}

constexpr char32_t CAPITAL_SIGMA = 0x03A3;
constexpr char32_t SMALL_SIGMA = 0x03C3;
constexpr char32_t FINAL_SIGMA = 0x03C2;

[[nodiscard]] bool in_ranges(std::span<const CodePointRange> ranges, char32_t c) {
  const auto after = std::upper_bound(ranges.begin(), ranges.end(), c,
                                      [](char32_t x, const CodePointRange& r) { return x < r.first; });
  return after != ranges.begin() && c <= std::prev(after)->last;
}

// Reads the character that ends at end and moves end to its start, if the
// bytes there end a well-formed one; UTF8_MALFORMED at the start of the text
// or after ill-formed bytes.
[[nodiscard]] char32_t utf8_previous(const unsigned char* bytes, std::size_t& end) {
  for (std::size_t length = 1; length <= encoding::MAX_UTF8_BYTES && length <= end; ++length) {
    const std::size_t start = end - length;
    if ((bytes[start] & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    std::size_t next = start;
    const char32_t c = encoding::utf8_next(bytes, end, next);
    if (next != end || c == encoding::UTF8_MALFORMED) return encoding::UTF8_MALFORMED;
    end = start;
    return c;
  }
  return encoding::UTF8_MALFORMED;
}

// Whether the first character in a direction that is not case-ignorable is
// cased. Characters that are both count as case-ignorable, and the text's
// ends and ill-formed bytes end the search, as in ICU's root locale.
template <class Step>
[[nodiscard]] bool cased_letter_beyond_ignorables(Step step) {
  for (char32_t c = step(); c != encoding::UTF8_MALFORMED; c = step()) {
    if (in_ranges(lower_case_tables::CASE_IGNORABLE, c)) continue;
    return in_ranges(lower_case_tables::CASED, c);
  }
  return false;
}

// Final_Sigma: a capital sigma at [start, end) that follows a cased letter
// and is not followed by one (case-ignorable characters between them aside)
// ends a word, and lowers to final ς instead of σ.
[[nodiscard]] bool is_final_sigma(const unsigned char* bytes, std::size_t n, std::size_t start, std::size_t end) {
  std::size_t after = end;
  const bool cased_after = cased_letter_beyond_ignorables([&] {
    return after < n ? encoding::utf8_next(bytes, n, after) : encoding::UTF8_MALFORMED;
  });
  if (cased_after) return false;
  std::size_t before = start;
  return cased_letter_beyond_ignorables([&] { return utf8_previous(bytes, before); });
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
    // Most lines of most files are ASCII, where the full mapping is the A-Z
    // shift; it is done in place. The conditional store is the form the
    // compiler vectorises best.
    for (char& c : text) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return;
  }
  const unsigned char* bytes = bytes_of(text);
  const std::size_t n = text.size();
  std::string lowered;
  lowered.reserve(n);
  for (std::size_t i = 0; i < n;) {
    const std::size_t ascii_end = i + encoding::ascii_run_length(bytes + i, n - i);
    for (; i < ascii_end; ++i) lowered += ascii_lower(text[i]);
    if (i == n) break;
    const std::size_t start = i;
    const char32_t c = encoding::utf8_next(bytes, n, i);
    if (c == encoding::UTF8_MALFORMED) {
      lowered.append(text, start, i - start);  // kept as it is
    } else if (c == CAPITAL_SIGMA) {
      append_utf8(lowered, is_final_sigma(bytes, n, start, i) ? FINAL_SIGMA : SMALL_SIGMA);
    } else {
      append_lower(lowered, c);
    }
  }
  text = std::move(lowered);
}

}  // namespace sidelane::diff::detail
