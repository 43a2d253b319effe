// Parsing a JSON text the way the program reads every one: iteratively (no
// recursion on nested input) and with full precision (numbers read back
// exactly as written).
//
//   rapidjson::Document doc;
//   json::parse_exact(doc, text);
//   if (doc.HasParseError()) ...
//
// RapidJSON 1.1's full-precision reader misreads numbers at the edges of
// the double range: a zero with a large exponent ("0e308") becomes garbage
// (it counts the leading zero bits of a zero significand), and a long
// significand with a large exponent reads past its table of powers of ten,
// and a significand of 2^64 - 1 that rounds up wraps to zero (and then
// counts the zero's leading bits too). A text holding a number that is zero
// with an exponent or many digits, whose magnitude lies beyond 10^±300, or
// whose digits round up from 2^64 - 1, is read with the ordinary precision
// instead: it reads zero as zero, refuses what is too large for a double,
// and reads everything else to within a unit in the last place.
#pragma once

#include <rapidjson/document.h>

#include <string_view>

#include "json/string_end.h"

namespace sidelane::json {

namespace detail {

// Decimal magnitudes within this bound are safe for the full-precision reader.
inline constexpr long SAFE_MAGNITUDE = 300;
// Characters of a zero ("0.000...") that the reader's fast path still takes
// (it multiplies by at most 10^22).
inline constexpr std::size_t ZERO_FAST_DIGITS = 20;

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when digits (the significant digits of a number, a point allowed
// among them) begin with 2^64 - 1 and round up from there: the
// full-precision reader's 64-bit significand then wraps to zero.
[[nodiscard]] inline bool rounds_past_64_bits(std::string_view digits) {
  constexpr std::string_view LARGEST = "18446744073709551615";
  std::size_t matched = 0;
  for (const char c : digits) {
    if (c == '.') continue;
    if (matched == LARGEST.size()) return c >= '5';
    if (c != LARGEST[matched++]) return false;
  }
  return false;
}

// The number starting at text[i] (a digit), and where it ends.
struct NumberShape {
  bool risky = false;
  std::size_t end = 0;
};

[[nodiscard]] inline NumberShape shape_of_number(std::string_view text, std::size_t i) {
  long integer_digits = 0;        // digits before the point, leading zeros excluded
  long leading_fraction_zeros = 0;  // zeros right after the point before any other digit
  bool nonzero = false;
  bool in_fraction = false;
  std::string_view significant;  // from the first non-zero digit, points included
  std::size_t j = i;
  for (; j < text.size() && (is_digit(text[j]) || text[j] == '.'); ++j) {
    const char c = text[j];
    if (c == '.' && in_fraction) break;  // a second point ends the number (the reader refuses it there)
    if (c == '.') in_fraction = true;
    else if (c != '0') nonzero = true;
    else if (!nonzero && in_fraction) ++leading_fraction_zeros;
    if (nonzero && significant.empty()) significant = text.substr(j);
    if (!in_fraction && (nonzero || c != '0') && c != '.') ++integer_digits;
  }
  if (j - i > static_cast<std::size_t>(SAFE_MAGNITUDE)) return {true, j};
  if (!significant.empty() && rounds_past_64_bits(significant.substr(0, j - (significant.data() - text.data()))))
    return {true, j};
  long exponent = 0;
  bool has_exponent = false;
  if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
    has_exponent = true;
    ++j;
    const bool negative = j < text.size() && text[j] == '-';
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    for (; j < text.size() && is_digit(text[j]); ++j)
      if (exponent < 100'000) exponent = exponent * 10 + (text[j] - '0');
    if (negative) exponent = -exponent;
  }
  // A zero is read exactly only while it takes the fast path: no exponent
  // and few digits.
  if (!nonzero) return {has_exponent || j - i > ZERO_FAST_DIGITS, j};
  const long magnitude = (integer_digits > 0 ? integer_digits : -leading_fraction_zeros) + exponent;
  return {magnitude > SAFE_MAGNITUDE || magnitude < -SAFE_MAGNITUDE, j};
}

// True when some number outside strings is one the full-precision reader
// may misread.
[[nodiscard]] inline bool has_edge_number(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = string_end(text, i);
      continue;
    }
    if (!is_digit(c)) continue;
    const NumberShape shape = shape_of_number(text, i);
    if (shape.risky) return true;
    i = shape.end - 1;
  }
  return false;
}

}  // namespace detail

inline void parse_exact(rapidjson::Document& doc, std::string_view text) {
  constexpr unsigned ITERATIVE = rapidjson::kParseIterativeFlag;
  constexpr unsigned EXACT = ITERATIVE | rapidjson::kParseFullPrecisionFlag;
  if (detail::has_edge_number(text)) doc.Parse<ITERATIVE>(text.data(), text.size());
  else doc.Parse<EXACT>(text.data(), text.size());
}

}  // namespace sidelane::json
