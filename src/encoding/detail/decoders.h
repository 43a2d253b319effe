// The WHATWG decoders used by decode_with: replacement (non-fatal) mode,
// no byte-order-mark handling, the whole input decoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sidelane::encoding::detail {

struct RawDecoded {
  std::string text;                   // UTF-8
  std::size_t replacement_chars = 0;  // U+FFFD in text, produced or decoded
};

[[nodiscard]] RawDecoded decode_utf8(std::string_view bytes);
[[nodiscard]] RawDecoded decode_utf16(std::string_view bytes, bool big_endian);
// The WHATWG GBK decoder, which is the gb18030 decoder (four-byte sequences included).
[[nodiscard]] RawDecoded decode_gbk(std::string_view bytes);

struct Utf8Scan {
  std::size_t valid_length = 0;       // length of the longest well-formed prefix
  std::size_t replacement_chars = 0;  // U+FFFD characters in that prefix
};

// One pass over bytes: how much of it is well-formed UTF-8. When all of it
// is, the decoded text is the bytes themselves.
[[nodiscard]] Utf8Scan scan_utf8(std::string_view bytes);

// True when the UTF-8 decoder would report no error for bytes.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

}  // namespace sidelane::encoding::detail
