// Parsing a JSON text the way the program reads every one: iteratively (no
// recursion on nested input) and with every number read exactly.
//
//   rapidjson::Document doc;
//   if (const rapidjson::ParseResult r = json::parse_exact(doc, text); !r) ...
//
// RapidJSON 1.1 checks the syntax of numbers well but converts some wrongly:
// its full-precision conversion misreads numbers at the edges of the double
// range (a zero with a large exponent, a long significand with a large
// exponent, digits rounding up from 2^64 - 1), and its ordinary one is off
// by a unit in the last place now and then, so a value read, written and
// read again could drift. So the reader hands over each number's text and
// it is converted here: integers stay integers while they fit 64 bits, as
// the reader would keep them, and every other number becomes the nearest
// double (std::from_chars rounds correctly at any exponent); beyond the
// largest double it is infinite, below the smallest it is zero.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

namespace sidelane::json {

namespace detail {

// Exponents beyond this are all alike here: far outside any double.
inline constexpr long EXPONENT_CAP = 100'000;

// The power of ten just above a non-zero number's leading digit (123.4 → 3,
// 0.05 → -1, 5e-3 → -2). digits: the number's text without its sign.
[[nodiscard]] inline long decimal_magnitude(std::string_view digits) {
  const std::size_t e = digits.find_first_of("eE");
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view text = digits.substr(e + 1);
    const bool negative = text.starts_with('-');
    if (text.starts_with('-') || text.starts_with('+')) text.remove_prefix(1);
    for (const char c : text)
      if (exponent < EXPONENT_CAP) exponent = exponent * 10 + (c - '0');
    if (negative) exponent = -exponent;
  }
  const std::string_view mantissa = digits.substr(0, e);
  const std::size_t point = mantissa.find('.');
  const std::string_view integer = mantissa.substr(0, point);
  if (const std::size_t first = integer.find_first_not_of('0'); first != std::string_view::npos)
    return static_cast<long>(integer.size() - first) + exponent;
  const std::string_view fraction = point == std::string_view::npos ? std::string_view{} : mantissa.substr(point + 1);
  return -static_cast<long>(fraction.find_first_not_of('0')) + exponent;
}

// Hands the number written as `text` (JSON syntax, already checked) to a
// document's handler.
template <class Handler>
bool number_event(Handler& out, std::string_view text) {
  const bool minus = text.starts_with('-');
  const std::string_view digits = text.substr(minus ? 1 : 0);
  if (digits.find_first_of(".eE") == std::string_view::npos) {
    std::uint64_t magnitude = 0;
    const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    constexpr std::uint64_t LARGEST_NEGATIVE_MAGNITUDE = std::uint64_t{1} << 63;
    if (read.ec == std::errc{} && !minus) return out.Uint64(magnitude);
    if (read.ec == std::errc{} && magnitude <= LARGEST_NEGATIVE_MAGNITUDE)
      return out.Int64(static_cast<std::int64_t>(~magnitude + 1));
  }
  double value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc::result_out_of_range) {
    // Zero is never out of range, so the number has a leading digit.
    value = decimal_magnitude(digits) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    if (minus) value = -value;
  }
  return out.Double(value);
}

// Passes every event of the reader on to the document, numbers converted.
struct ExactNumbers {
  rapidjson::Document& doc;

  bool Null() { return doc.Null(); }
  bool Bool(bool b) { return doc.Bool(b); }
  bool Int(int i) { return doc.Int(i); }
  bool Uint(unsigned u) { return doc.Uint(u); }
  bool Int64(std::int64_t i) { return doc.Int64(i); }
  bool Uint64(std::uint64_t u) { return doc.Uint64(u); }
  bool Double(double d) { return doc.Double(d); }
  bool RawNumber(const char* text, rapidjson::SizeType length, bool) { return number_event(doc, {text, length}); }
  bool String(const char* s, rapidjson::SizeType length, bool copy) { return doc.String(s, length, copy); }
  bool StartObject() { return doc.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType length, bool copy) { return doc.Key(s, length, copy); }
  bool EndObject(rapidjson::SizeType members) { return doc.EndObject(members); }
  bool StartArray() { return doc.StartArray(); }
  bool EndArray(rapidjson::SizeType elements) { return doc.EndArray(elements); }
};

}  // namespace detail

// Reads text into doc; on failure doc keeps its earlier value and the result
// says what is wrong and where.
[[nodiscard]] inline rapidjson::ParseResult parse_exact(rapidjson::Document& doc, std::string_view text) {
  constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::ParseResult result;
  auto read = [&](rapidjson::Document& handler) {
    rapidjson::MemoryStream bytes(text.data(), text.size());
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    detail::ExactNumbers numbers{handler};
    rapidjson::Reader reader;
    result = reader.Parse<FLAGS>(stream, numbers);
    return !result.IsError();
  };
  doc.Populate(read);
  return result;
}

}  // namespace sidelane::json
