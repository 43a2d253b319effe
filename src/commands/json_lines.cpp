#include "commands/json_lines.h"

#include <array>
#include <cstdint>
#include <cstring>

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

void append_escaped(std::string& out, std::string_view s) {
  constexpr char HEX[] = "0123456789ABCDEF";
  const char* p = s.data();
  const std::size_t n = s.size();
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (i < n) {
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
    out.append(p + run_start, i - run_start);
    out += '\\';
    if (escape == 'u') {
      out += "u00";
      out += HEX[byte >> 4];
      out += HEX[byte & 0xF];
    } else {
      out += escape;
    }
    run_start = ++i;
  }
  out.append(p + run_start, n - run_start);
}

}  // namespace

std::string json_string_array(std::span<const std::string_view> strings) {
  std::size_t size = 2;
  for (std::string_view s : strings) size += s.size() + 3;
  std::string out;
  out.reserve(size + size / 64);  // a little room for escapes
  out += '[';
  bool first = true;
  for (std::string_view s : strings) {
    if (!first) out += ',';
    first = false;
    out += '"';
    append_escaped(out, s);
    out += '"';
  }
  out += ']';
  return out;
}

}  // namespace sidelane::commands
