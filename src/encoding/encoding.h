// Encoding detection and decoding of text files.
//
//   auto decoded = sidelane::encoding::detect_and_decode(bytes);
//   decoded.text      // UTF-8, byte-order mark removed
//   decoded.encoding  // "UTF-8", "UTF-8 BOM", "UTF-16LE", "UTF-16BE" or "GBK"
//
// The decoders follow the WHATWG Encoding Standard: every malformed sequence
// becomes U+FFFD and decoding never fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sidelane::encoding {

enum class Encoding { Utf8, Utf16Le, Utf16Be, Gbk };

// The only encoding labels the program produces or accepts.
inline constexpr std::string_view LABEL_UTF8 = "UTF-8";
inline constexpr std::string_view LABEL_UTF8_BOM = "UTF-8 BOM";
inline constexpr std::string_view LABEL_UTF16LE = "UTF-16LE";
inline constexpr std::string_view LABEL_UTF16BE = "UTF-16BE";
inline constexpr std::string_view LABEL_GBK = "GBK";

struct DecodedText {
  std::string text;                   // UTF-8
  std::string encoding;               // one of the labels above
  std::size_t replacement_chars = 0;  // U+FFFD characters in text
  bool had_bom = false;
};

// Decides the encoding of a whole file's bytes and decodes them. Never fails.
[[nodiscard]] DecodedText detect_and_decode(std::string_view bytes);
// The same, reusing the buffer for the text when it is already well-formed UTF-8.
[[nodiscard]] DecodedText detect_and_decode(std::string&& bytes);

// Decodes bytes (byte-order mark already removed) with one encoding and
// reports the given label and flag. Writes the ENCDBG line when
// SIDELANE_ENC_DEBUG is set.
[[nodiscard]] DecodedText decode_with(Encoding encoding, std::string_view bytes,
                                      std::string_view label, bool had_bom);

}  // namespace sidelane::encoding
