// Encoding decoded (UTF-8) text back into the program's other encodings,
// for writing a file in the encoding it was read in.
//
//   std::string bytes = sidelane::encoding::encode_gbk(text);
//   std::string le = sidelane::encoding::encode_utf16(text, /*big_endian=*/false);
//
// Neither writes a byte-order mark; the caller adds one when the file had it.
// Malformed UTF-8 in the input is read as U+FFFD, as the decoder would.
#pragma once

#include <string>
#include <string_view>

namespace sidelane::encoding {

// The WHATWG GBK encoder. A character GBK cannot express is written as a
// decimal character reference ("&#128512;"), so encoding never fails.
[[nodiscard]] std::string encode_gbk(std::string_view utf8);

// UTF-16 code units in the chosen byte order; characters beyond the BMP
// become surrogate pairs.
[[nodiscard]] std::string encode_utf16(std::string_view utf8, bool big_endian);

}  // namespace sidelane::encoding
