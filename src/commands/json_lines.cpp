#include "commands/json_lines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sidelane::commands {
namespace {

// How RapidJSON writes each byte inside a string: 0 as is, a letter for the
// short escapes, 'u' for \u00XX.
constexpr std::array<char, 256> escape_table() {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}
constexpr std::array<char, 256> ESCAPE = escape_table();

constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGHS = 0x8080808080808080ull;

// True when one of the 8 bytes is below 0x20, a quote or a backslash. Exact
// for bytes below 0x80; bytes at or above 0x80 never need escaping and never
// set a flag here, since each test is masked with ~word & HIGHS.
bool word_needs_escape(std::uint64_t word) {
  const auto has_zero = [](std::uint64_t x) { return (x - ONES) & ~x & HIGHS; };
  const std::uint64_t below_space = (word - ONES * 0x20) & ~word & HIGHS;
  return (below_space | has_zero(word ^ (ONES * '"')) | has_zero(word ^ (ONES * '\\'))) != 0;
}

#if defined(__SSE2__)
// Bit k set when byte k of the 16 at p needs escaping: below 0x20 (as an
// unsigned byte), a quote or a backslash.
int escape_mask16(const char* p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
  const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
  const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
  return _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash)));
}
#endif

// Extra bytes an escape adds: one for the short forms, five for \u00XX.
std::size_t escape_extra(char escape) { return escape == 'u' ? 5 : 1; }

// Calls on_plain(from, to) for every run that needs no escaping and
// on_escape(byte, escape) for every byte that does.
template <class Plain, class Escape>
void scan_string(std::string_view s, Plain&& on_plain, Escape&& on_escape) {
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < n) {
#if defined(__SSE2__)
    // Sixteen bytes at a time where they fit (every x86-64 processor).
    if (i + 16 <= n) {
      const int hits = escape_mask16(p + i);
      if (hits == 0) {
        i += 16;
        continue;
      }
      i += static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
    }
#endif
    if (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, p + i, 8);
      if (!word_needs_escape(word)) {
        i += 8;
        continue;
      }
    }
    const auto byte = static_cast<unsigned char>(p[i]);
    const char escape = ESCAPE[byte];
    if (escape == 0) {
      ++i;
      continue;
    }
    on_plain(run_start, i);
    on_escape(byte, escape);
    run_start = ++i;
  }
  on_plain(run_start, n);
}

char* write_escaped(char* out, std::string_view s) {
  constexpr char HEX[] = "0123456789ABCDEF";
  scan_string(
      s,
      [&](std::size_t from, std::size_t to) {
        std::memcpy(out, s.data() + from, to - from);
        out += to - from;
      },
      [&](unsigned char byte, char escape) {
        *out++ = '\\';
        if (escape == 'u') {
          *out++ = 'u';
          *out++ = '0';
          *out++ = '0';
          *out++ = HEX[byte >> 4];
          *out++ = HEX[byte & 0xF];
        } else {
          *out++ = escape;
        }
      });
  return out;
}

}  // namespace

std::size_t json_string_array_size(std::span<const std::string_view> strings) {
  std::size_t size = 2 + (strings.empty() ? 0 : strings.size() - 1);  // brackets and commas
  for (std::string_view s : strings) {
    size += s.size() + 2;
    scan_string(s, [](std::size_t, std::size_t) {}, [&](unsigned char, char escape) { size += escape_extra(escape); });
  }
  return size;
}

char* write_json_string_array(char* out, std::span<const std::string_view> strings) {
  *out++ = '[';
  bool first = true;
  for (std::string_view s : strings) {
    if (!first) *out++ = ',';
    first = false;
    *out++ = '"';
    out = write_escaped(out, s);
    *out++ = '"';
  }
  *out++ = ']';
  return out;
}

ReplyBuffer::ReplyBuffer(Flush flush)
    : m_flush(std::move(flush)), m_data(new char[CAPACITY]), m_pos(m_data.get()), m_end(m_data.get() + CAPACITY) {}

void ReplyBuffer::flush() {
  if (m_pos != m_data.get()) m_flush(std::string_view(m_data.get(), static_cast<std::size_t>(m_pos - m_data.get())));
  m_pos = m_data.get();
}

void ReplyBuffer::put(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = std::min(text.size(), CAPACITY);
    char* p = room(n);
    std::memcpy(p, text.data(), n);
    advance(p + n);
    text.remove_prefix(n);
  }
}

void write_json_string_array(ReplyBuffer& out, std::span<const std::string_view> strings) {
  // An escaped byte takes at most six; a long string is escaped in pieces
  // that fit the buffer however many of their bytes need escaping.
  constexpr std::size_t MAX_ESCAPED = 6;
  constexpr std::size_t PIECE = ReplyBuffer::CAPACITY / MAX_ESCAPED;
  out.put('[');
  bool first = true;
  for (std::string_view s : strings) {
    if (s.size() + 3 <= PIECE) {
      // The common case in one go: separator, quotes and the escaped text.
      char* p = out.room(MAX_ESCAPED * s.size() + 3);
      if (!first) *p++ = ',';
      *p++ = '"';
      p = write_escaped(p, s);
      *p++ = '"';
      out.advance(p);
    } else {
      if (!first) out.put(',');
      out.put('"');
      for (std::size_t at = 0; at < s.size(); at += PIECE) {
        const std::string_view piece = s.substr(at, PIECE);
        out.advance(write_escaped(out.room(MAX_ESCAPED * piece.size()), piece));
      }
      out.put('"');
    }
    first = false;
  }
  out.put(']');
}

std::string json_string_array(std::span<const std::string_view> strings) {
  std::string out;
  const std::size_t size = json_string_array_size(strings);
  out.resize_and_overwrite(size, [&](char* data, std::size_t) {
    return static_cast<std::size_t>(write_json_string_array(data, strings) - data);
  });
  return out;
}

}  // namespace sidelane::commands
