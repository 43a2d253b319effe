// Tables generated at build time from data/index-gb18030*.txt (WHATWG
// Encoding Standard indexes) by tools/gb18030_tablegen.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sidelane::encoding::detail {

// 126 lead bytes (0x81..0xFE) times 190 trail bytes (0x40..0x7E, 0x80..0xFE).
inline constexpr std::size_t GB18030_POINTER_COUNT = 23940;
// Larger than any two-byte pointer, so it marks "no pointer" in GB18030_POINTER_FOR_BMP.
inline constexpr std::uint16_t GB18030_NO_POINTER = 0xFFFF;

// Start of a run of four-byte pointers that map to consecutive code points.
struct Gb18030Range {
  std::uint32_t pointer;
  std::uint32_t code_point;
};

// Two-byte pointer -> code point. Every pointer maps, and always into the BMP.
extern const char16_t GB18030_INDEX[GB18030_POINTER_COUNT];
// Range starts, strictly increasing in both fields, first entry 0 -> U+0080.
extern const std::span<const Gb18030Range> GB18030_RANGES;
// BMP code point -> first two-byte pointer that decodes to it, or GB18030_NO_POINTER.
extern const std::uint16_t GB18030_POINTER_FOR_BMP[0x10000];

}  // namespace sidelane::encoding::detail
