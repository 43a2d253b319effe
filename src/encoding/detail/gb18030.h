// gb18030 / GBK lookups and the per-code-point encoder of the WHATWG
// Encoding Standard. The decoder loop itself lives in decoders.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "encoding/detail/gb18030_tables.h"

namespace sidelane::encoding::detail {

// Returned by the four-byte lookup for pointers that have no code point.
inline constexpr char32_t GB18030_NO_CODE_POINT = 0xFFFFFFFF;

// Code point of a two-byte pointer (pointer < GB18030_POINTER_COUNT).
[[nodiscard]] inline char32_t gb18030_index_code_point(std::uint32_t pointer) {
  return GB18030_INDEX[pointer];
}

// Code point of a four-byte pointer, or GB18030_NO_CODE_POINT.
[[nodiscard]] char32_t gb18030_ranges_code_point(std::uint32_t pointer);

// Four-byte pointer of a code point outside the two-byte index (gb18030 only).
[[nodiscard]] std::uint32_t gb18030_ranges_pointer(char32_t code_point);

// Appends the bytes for one Unicode scalar value. is_gbk selects the GBK
// encoder (U+20AC as 0x80, no four-byte sequences); otherwise gb18030.
// Returns false, appending nothing, when the encoder reports an error for
// this code point: the caller decides what to write instead.
[[nodiscard]] bool encode_gb18030_code_point(char32_t code_point, bool is_gbk, std::string& out);

}  // namespace sidelane::encoding::detail
