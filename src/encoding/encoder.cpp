#include "encoding/encoder.h"

#include <cstdint>

#include "encoding/detail/gb18030.h"
#include "encoding/utf8.h"

namespace sidelane::encoding {
namespace {

// Reads the next scalar value; malformed input reads as U+FFFD.
[[nodiscard]] char32_t next_scalar(const unsigned char* p, std::size_t n, std::size_t& i) {
  const char32_t code_point = utf8_next(p, n, i);
  return code_point == UTF8_MALFORMED ? REPLACEMENT_CHARACTER : code_point;
}

}  // namespace

std::string encode_gbk(std::string_view utf8) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::string out;
  // Every character shrinks or keeps its size except the rare references.
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      const std::size_t run = ascii_run_length(p + i, n - i);
      out.append(utf8.data() + i, run);
      i += run;
      continue;
    }
    const char32_t code_point = next_scalar(p, n, i);
    if (!detail::encode_gb18030_code_point(code_point, /*is_gbk=*/true, out)) {
      out += "&#";
      out += std::to_string(static_cast<std::uint32_t>(code_point));
      out += ';';
    }
  }
  return out;
}

std::string encode_utf16(std::string_view utf8, bool big_endian) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t n = utf8.size();
  std::string out;
  // Two bytes per ASCII byte is the largest growth (a 4-byte character
  // becomes 4 bytes, a 3-byte one 2).
  out.reserve(2 * n);
  const auto put_unit = [&](char32_t unit) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  std::size_t i = 0;
  while (i < n) {
    const char32_t code_point = next_scalar(p, n, i);
    if (code_point < 0x10000) {
      put_unit(code_point);
    } else {
      const char32_t offset = code_point - 0x10000;
      put_unit(0xD800 + (offset >> 10));
      put_unit(0xDC00 + (offset & 0x3FF));
    }
  }
  return out;
}

}  // namespace sidelane::encoding
