#include "encoding/detail/gb18030.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace sidelane::encoding::detail {
namespace {

// Four-byte pointers above the BMP part and below the supplementary part
// have no code point.
constexpr std::uint32_t LAST_BMP_FOUR_BYTE_POINTER = 39419;
// From here four-byte pointers map linearly onto U+10000..U+10FFFF.
constexpr std::uint32_t FIRST_SUPPLEMENTARY_POINTER = 189000;
constexpr std::uint32_t LAST_FOUR_BYTE_POINTER = 1237575;
constexpr char32_t FIRST_SUPPLEMENTARY_CODE_POINT = 0x10000;
// The ranges table cannot express this pair: GB18030-2005 moved U+E7C7 out
// of the two-byte area, so it is special-cased in both directions.
constexpr std::uint32_t E7C7_POINTER = 7457;
constexpr char32_t E7C7_CODE_POINT = 0xE7C7;
// Its two-byte position decodes to U+3000 (a duplicate), so the encoder
// has nothing to write for it.
constexpr char32_t UNENCODABLE_CODE_POINT = 0xE5E5;
// GBK writes the euro sign as the single byte the decoder reads as U+20AC.
constexpr char32_t EURO_SIGN = 0x20AC;
constexpr char GBK_EURO_BYTE = '\x80';
// Trail bytes per lead byte in the two-byte area.
constexpr std::uint32_t TRAILS_PER_LEAD = 190;

// Private-use code points whose two-byte positions GB18030-2022 gave to
// real characters (vertical forms U+FE10.., CJK U+9FB4..). The decoder
// yields the new characters; the encoder still maps the old private-use
// code points to those bytes, so text written by older software survives.
struct PuaMapping {
  char32_t code_point;
  unsigned char lead;
  unsigned char trail;
};
constexpr std::array<PuaMapping, 18> PUA_MAPPINGS{{
    {0xE78D, 0xA6, 0xD9}, {0xE78E, 0xA6, 0xDA}, {0xE78F, 0xA6, 0xDB}, {0xE790, 0xA6, 0xDC},
    {0xE791, 0xA6, 0xDD}, {0xE792, 0xA6, 0xDE}, {0xE793, 0xA6, 0xDF}, {0xE794, 0xA6, 0xEC},
    {0xE795, 0xA6, 0xED}, {0xE796, 0xA6, 0xF3}, {0xE81E, 0xFE, 0x59}, {0xE826, 0xFE, 0x61},
    {0xE82B, 0xFE, 0x66}, {0xE82C, 0xFE, 0x67}, {0xE832, 0xFE, 0x6D}, {0xE843, 0xFE, 0x7E},
    {0xE854, 0xFE, 0x90}, {0xE864, 0xFE, 0xA0},
}};

}  // namespace

char32_t gb18030_ranges_code_point(std::uint32_t pointer) {
  if ((pointer > LAST_BMP_FOUR_BYTE_POINTER && pointer < FIRST_SUPPLEMENTARY_POINTER) ||
      pointer > LAST_FOUR_BYTE_POINTER) {
    return GB18030_NO_CODE_POINT;
  }
  if (pointer == E7C7_POINTER) return E7C7_CODE_POINT;
  if (pointer >= FIRST_SUPPLEMENTARY_POINTER) {
    return FIRST_SUPPLEMENTARY_CODE_POINT + (pointer - FIRST_SUPPLEMENTARY_POINTER);
  }
  // The last range starting at or before pointer; the first starts at 0.
  const auto after = std::upper_bound(GB18030_RANGES.begin(), GB18030_RANGES.end(), pointer,
                                      [](std::uint32_t p, const Gb18030Range& r) { return p < r.pointer; });
  const auto& range = *(after - 1);
  return range.code_point + (pointer - range.pointer);
}

std::uint32_t gb18030_ranges_pointer(char32_t code_point) {
  assert(code_point >= 0x80 && "ASCII never takes a four-byte sequence");
  if (code_point == E7C7_CODE_POINT) return E7C7_POINTER;
  const auto after = std::upper_bound(GB18030_RANGES.begin(), GB18030_RANGES.end(), code_point,
                                      [](char32_t c, const Gb18030Range& r) { return c < r.code_point; });
  const auto& range = *(after - 1);
  return range.pointer + (code_point - range.code_point);
}

bool encode_gb18030_code_point(char32_t code_point, bool is_gbk, std::string& out) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
    return true;
  }
  if (code_point == UNENCODABLE_CODE_POINT) return false;
  if (is_gbk && code_point == EURO_SIGN) {
    out += GBK_EURO_BYTE;
    return true;
  }
  if (code_point >= PUA_MAPPINGS.front().code_point && code_point <= PUA_MAPPINGS.back().code_point) {
    for (const auto& mapping : PUA_MAPPINGS) {
      if (mapping.code_point == code_point) {
        out += static_cast<char>(mapping.lead);
        out += static_cast<char>(mapping.trail);
        return true;
      }
    }
  }
  if (code_point < 0x10000) {
    const std::uint32_t pointer = GB18030_POINTER_FOR_BMP[code_point];
    if (pointer != GB18030_NO_POINTER) {
      const std::uint32_t trail = pointer % TRAILS_PER_LEAD;
      // Trail bytes skip 0x7F, hence the two offsets.
      const std::uint32_t offset = trail < 0x3F ? 0x40 : 0x41;
      out += static_cast<char>(pointer / TRAILS_PER_LEAD + 0x81);
      out += static_cast<char>(trail + offset);
      return true;
    }
  }
  if (is_gbk) return false;
  std::uint32_t pointer = gb18030_ranges_pointer(code_point);
  // Four bytes: lead 0x81.., digit 0x30..0x39, 0x81..0xFE, digit.
  const std::uint32_t byte1 = pointer / (10 * 126 * 10);
  pointer %= 10 * 126 * 10;
  const std::uint32_t byte2 = pointer / (10 * 126);
  pointer %= 10 * 126;
  const std::uint32_t byte3 = pointer / 10;
  const std::uint32_t byte4 = pointer % 10;
  out += static_cast<char>(byte1 + 0x81);
  out += static_cast<char>(byte2 + 0x30);
  out += static_cast<char>(byte3 + 0x81);
  out += static_cast<char>(byte4 + 0x30);
  return true;
}

}  // namespace sidelane::encoding::detail
