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
// counts the leading zero bits of a zero significand. Such a number is zero
// whatever its exponent, so it is read as the zero it is; the text is
// copied for that only when it holds one.
#pragma once

#include <rapidjson/document.h>

#include <optional>
#include <string>
#include <string_view>

namespace sidelane::json {

namespace detail {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text with each zero-significand number's exponent rewritten (same
// length: "0e5" becomes "0.0", "0.00E+12" becomes "0.00    "), or nullopt
// when there is none.
[[nodiscard]] inline std::optional<std::string> without_zero_exponents(std::string_view text) {
  std::optional<std::string> fixed;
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
    if (c != '-' && !is_digit(c)) continue;
    // A number: sign, digits, fraction, exponent.
    std::size_t j = i + (c == '-' ? 1 : 0);
    if (j >= text.size() || !is_digit(text[j])) continue;  // not a number RapidJSON reads
    bool all_zero = true;
    bool has_fraction = false;
    for (; j < text.size() && (is_digit(text[j]) || text[j] == '.'); ++j) {
      if (text[j] == '.') has_fraction = true;
      else if (text[j] != '0') all_zero = false;
    }
    const std::size_t exponent = j;
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
      ++j;
      if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
      while (j < text.size() && is_digit(text[j])) ++j;
      if (all_zero && j > exponent + 1) {
        if (!fixed) fixed.emplace(text);
        std::string& t = *fixed;
        for (std::size_t k = exponent; k < j; ++k) t[k] = ' ';
        // Still a floating-point number, as the exponent made it.
        if (!has_fraction) t.replace(exponent, 2, ".0");
      }
    }
    i = j - 1;
  }
  return fixed;
}

}  // namespace detail

inline void parse_exact(rapidjson::Document& doc, std::string_view text) {
  constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseFullPrecisionFlag;
  if (auto fixed = detail::without_zero_exponents(text)) {
    doc.Parse<FLAGS>(fixed->data(), fixed->size());
  } else {
    doc.Parse<FLAGS>(text.data(), text.size());
  }
}

}  // namespace sidelane::json
