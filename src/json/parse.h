// Parsing a JSON text the way the program reads every one: iteratively (no
// recursion on nested input) and with full precision (numbers read back
// exactly as written).
//
//   rapidjson::Document doc;
//   json::parse_exact(doc, text);
//   if (doc.HasParseError()) ...
//
// RapidJSON 1.1's full-precision reader turns a zero written with a large
// exponent ("0e308", "-0.0E+400") into a garbage value: its normalisation
// counts the leading zero bits of a zero significand. A text holding such a
// number is read with the ordinary precision instead, which reads zero as
// zero (and other numbers to within a unit in the last place).
#pragma once

#include <rapidjson/document.h>

#include <string_view>

namespace sidelane::json {

namespace detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True when a number outside strings has only zero digits and an exponent.
[[nodiscard]] inline bool has_zero_with_exponent(std::string_view text) {
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (!is_digit(c)) continue;
    // Digits and a fraction, then perhaps an exponent.
    bool all_zero = true;
    std::size_t j = i;
    for (; j < text.size() && (is_digit(text[j]) || text[j] == '.'); ++j)
      if (text[j] != '0' && text[j] != '.') all_zero = false;
    if (all_zero && j < text.size() && (text[j] == 'e' || text[j] == 'E')) return true;
    i = j;
  }
  return false;
}

}  // namespace detail

inline void parse_exact(rapidjson::Document& doc, std::string_view text) {
  constexpr unsigned ITERATIVE = rapidjson::kParseIterativeFlag;
  constexpr unsigned EXACT = ITERATIVE | rapidjson::kParseFullPrecisionFlag;
  if (detail::has_zero_with_exponent(text)) doc.Parse<ITERATIVE>(text.data(), text.size());
  else doc.Parse<EXACT>(text.data(), text.size());
}

}  // namespace sidelane::json
