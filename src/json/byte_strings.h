// Strings of bytes in JSON text. A file name is bytes and need not be UTF-8,
// yet every JSON text the program writes stays valid UTF-8: a byte that is
// not part of a valid UTF-8 sequence travels as the lone surrogate
// U+DC00 + byte, the escape \udc80 .. \udcff, which is also how a page's
// JSON.stringify writes such a string back. No valid UTF-8 text holds a
// surrogate, so the form is unambiguous and each string has exactly one.
//
//   write_byte_string(w, "caf\xE9");           // "caf\udce9"; valid UTF-8 is written as ever
//   // The reader turns \udce9 into ED B3 A9, the surrogate spelled as UTF-8
//   // would spell it; bytes_from_escapes gives the byte back:
//   bytes_from_escapes("caf\xED\xB3\xA9")      // -> "caf\xE9"
//   bytes_from_escapes("\xED\xB1\x81")         // \udc41 stands for no byte: an error
#pragma once

#include <rapidjson/rapidjson.h>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace sidelane::json {

namespace detail {

// The length of the valid UTF-8 sequence that starts at p[i] (i < n), or 0
// when none does. Overlong forms, surrogates and values past U+10FFFF are
// not valid.
[[nodiscard]] inline std::size_t utf8_sequence_at(const unsigned char* p, std::size_t n, std::size_t i) {
  const unsigned lead = p[i];
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned lower = 0x80;
  unsigned upper = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lower = 0xA0;
    if (lead == 0xED) upper = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lower = 0x90;
    if (lead == 0xF4) upper = 0x8F;
  } else {
    return 0;
  }
  if (n - i < length) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if (p[i + k] < lower || p[i + k] > upper) return 0;
    lower = 0x80;
    upper = 0xBF;
  }
  return length;
}

// Walks bytes as runs of valid UTF-8 (on_text) and single bytes that belong
// to no valid sequence (on_byte), in order.
template <class OnText, class OnByte>
void for_each_piece(std::string_view bytes, OnText&& on_text, OnByte&& on_byte) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t length = utf8_sequence_at(p, n, i);
    if (length > 0) {
      i += length;
      continue;
    }
    if (i > run) on_text(bytes.substr(run, i - run));
    on_byte(p[i]);
    run = ++i;
  }
  if (n > run) on_text(bytes.substr(run));
}

inline constexpr char HEX_DIGITS[] = "0123456789abcdef";

// The text the reader makes of a string written by write_byte_string: each
// escaped byte as its surrogate in three bytes.
[[nodiscard]] inline std::string surrogate_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for_each_piece(
      bytes, [&](std::string_view text) { out += text; },
      [&](unsigned char byte) {
        const unsigned code_point = 0xDC00 + byte;
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
      });
  return out;
}

}  // namespace detail

[[nodiscard]] inline bool is_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = detail::utf8_sequence_at(p, bytes.size(), i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// The JSON string literal of bytes, quotes included: valid UTF-8 escaped as
// the JSON writer escapes it, every other byte as \udcXX.
[[nodiscard]] inline std::string escaped_json_string(std::string_view bytes) {
  std::string out = "\"";
  out.reserve(bytes.size() + 16);
  detail::for_each_piece(
      bytes,
      [&](std::string_view text) {
        for (const char c : text) {
          const auto u = static_cast<unsigned char>(c);
          if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
          } else if (u >= 0x20) {
            out += c;
          } else if (c == '\b') {
            out += "\\b";
          } else if (c == '\t') {
            out += "\\t";
          } else if (c == '\n') {
            out += "\\n";
          } else if (c == '\f') {
            out += "\\f";
          } else if (c == '\r') {
            out += "\\r";
          } else {
            out += "\\u00";
            out += "0123456789ABCDEF"[u >> 4];
            out += "0123456789ABCDEF"[u & 15];
          }
        }
      },
      [&](unsigned char byte) {
        out += "\\udc";
        out += detail::HEX_DIGITS[byte >> 4];
        out += detail::HEX_DIGITS[byte & 15];
      });
  out += '"';
  return out;
}

// Writes bytes as one JSON string through a rapidjson writer; valid UTF-8
// goes through the writer untouched.
template <class Writer>
void write_byte_string(Writer& w, std::string_view bytes) {
  if (is_utf8(bytes)) {
    w.String(bytes.data(), static_cast<rapidjson::SizeType>(bytes.size()));
    return;
  }
  const std::string literal = escaped_json_string(bytes);
  w.RawValue(literal.data(), literal.size(), rapidjson::kStringType);
}

// The bytes a string read from JSON stands for: each surrogate U+DC80 ..
// U+DCFF (as the reader spells it, ED B2 80 .. ED B3 BF) becomes the byte
// U+DC00 less. Refused, with the cause: any other surrogate, and escapes
// that are not the one form write_byte_string gives for these bytes (bytes
// escaped that together are valid UTF-8, a stray byte left unescaped beside
// an escape), so that a text names one path.
[[nodiscard]] inline std::expected<std::string, std::string> bytes_from_escapes(std::string_view text) {
  if (text.find('\xED') == std::string_view::npos) return std::string(text);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::string out;
  out.reserve(n);
  bool escaped = false;
  for (std::size_t i = 0; i < n;) {
    const bool surrogate = p[i] == 0xED && n - i >= 3 && p[i + 1] >= 0xA0 && p[i + 1] <= 0xBF &&
                           (p[i + 2] & 0xC0) == 0x80;
    if (!surrogate) {
      out += text[i++];
      continue;
    }
    const unsigned code_point = 0xD000 | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu);
    if (code_point < 0xDC80 || code_point > 0xDCFF) {
      std::string hex;
      for (int shift = 12; shift >= 0; shift -= 4) hex += detail::HEX_DIGITS[(code_point >> shift) & 15];
      return std::unexpected("invalid value: lone surrogate \\u" + hex +
                             ", expected text, or \\udc80 to \\udcff for bytes that are not UTF-8");
    }
    out += static_cast<char>(code_point - 0xDC00);
    escaped = true;
    i += 3;
  }
  if (escaped && detail::surrogate_text(out) != text)
    return std::unexpected(std::string(
        "invalid value: escapes that are not the one spelling of their bytes, expected \\udc80 to \\udcff for "
        "exactly the bytes that are not UTF-8"));
  return out;
}

}  // namespace sidelane::json
