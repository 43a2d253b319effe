// Encoding detection and every decoder, on any bytes: decoding never fails,
// always yields well-formed UTF-8, and counts its replacement characters.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "encoding/detail/decoders.h"
#include "encoding/encoding.h"
#include "fuzz_check.h"

namespace {

using namespace sidelane::encoding;

// Occurrences of U+FFFD (EF BF BD) in UTF-8 text.
std::size_t replacements_in(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find("\xEF\xBF\xBD"); at != std::string_view::npos; at = text.find("\xEF\xBF\xBD", at + 3))
    ++n;
  return n;
}

void check_decoded(const DecodedText& d) {
  FUZZ_CHECK(detail::is_valid_utf8(d.text));
  FUZZ_CHECK(d.replacement_chars == replacements_in(d.text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  const DecodedText detected = detect_and_decode(bytes);
  check_decoded(detected);
  FUZZ_CHECK(detected.encoding == LABEL_UTF8 || detected.encoding == LABEL_UTF8_BOM ||
             detected.encoding == LABEL_UTF16LE || detected.encoding == LABEL_UTF16BE ||
             detected.encoding == LABEL_GBK);
  // The buffer-reusing form decides and decodes exactly alike.
  const DecodedText moved = detect_and_decode(std::string(bytes));
  FUZZ_CHECK(moved.text == detected.text && moved.encoding == detected.encoding &&
             moved.had_bom == detected.had_bom && moved.replacement_chars == detected.replacement_chars);

  for (Encoding e : {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Gbk})
    check_decoded(decode_with(e, bytes, LABEL_UTF8, false));

  // Well-formed UTF-8 decodes to itself.
  const detail::Utf8Scan scan = detail::scan_utf8(bytes);
  if (scan.valid_length == bytes.size()) FUZZ_CHECK(detail::decode_utf8(bytes).text == bytes);
  return 0;
}
