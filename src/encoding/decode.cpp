/*
 * Turns raw bytes into DecodedText. decode_as runs the decoder for a named encoding.
 * decode_detected applies a Detection: it drops the byte-order mark and keeps bytes already proved
 * well-formed UTF-8 as they are.
 */
#include "encoding/decode.h"

#include <utility>

#include "encoding/detail/decoders.h"

namespace sidelane::encoding {

DecodedText decode_as(Encoding encoding, std::string_view text, std::string_view label, bool had_bom) {
  detail::RawDecoded raw;
  switch (encoding) {
    case Encoding::Utf8:
      raw = detail::decode_utf8(text);
      break;
    case Encoding::Utf16Le:
      raw = detail::decode_utf16(text, false);
      break;
    case Encoding::Utf16Be:
      raw = detail::decode_utf16(text, true);
      break;
    case Encoding::Gbk:
      raw = detail::decode_gbk(text);
      break;
  }
  // had_bom is only passed through; callers strip the mark from text first.
  return DecodedText{std::move(raw.text), std::string(label), raw.replacement_chars, had_bom};
}

DecodedText decode_detected(std::string_view bytes, const Detection& found) {
  // A 3-byte mark, for example, leaves text starting at the fourth byte.
  const std::string_view text = bytes.substr(found.mark_size);
  const bool had_bom = found.mark_size > 0;
  // Well-formed UTF-8 decodes to itself: the scan that proved it also
  // counted its U+FFFD, so the bytes are not decoded a second time.
  if (found.utf8_replacements) {
    return DecodedText{std::string(text), std::string(found.label), *found.utf8_replacements, had_bom};
  }
  return decode_as(found.encoding, text, found.label, had_bom);
}

DecodedText decode_detected(std::string&& bytes, const Detection& found) {
  // Other encodings must be decoded anyway, so they take the view overload.
  if (!found.utf8_replacements) return decode_detected(std::string_view(bytes), found);
  // Erasing in place reuses the caller's buffer, so well-formed UTF-8 is not copied.
  bytes.erase(0, found.mark_size);
  return DecodedText{std::move(bytes), std::string(found.label), *found.utf8_replacements, found.mark_size > 0};
}

}  // namespace sidelane::encoding
