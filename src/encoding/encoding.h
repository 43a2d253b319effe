// Encoding detection and decoding of text files.
//
//   auto decoded = sidelane::encoding::detect_and_decode(bytes);
//   decoded.text      // UTF-8, byte-order mark removed
//   decoded.encoding  // "UTF-8", "UTF-8 BOM", "UTF-16LE", "UTF-16BE" or "GBK"
//
// The decoders follow the WHATWG Encoding Standard: every malformed sequence
// becomes U+FFFD and decoding never fails. The two halves on their own:
// detect.h chooses the encoding without decoding, decode.h decodes once in
// a chosen one.
#pragma once

#include <cstddef>
#include <optional>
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

// The byte-order mark of UTF-8.
inline constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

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

// What a caller's own pass over the bytes after any UTF-8 mark has already
// established; the defaults claim nothing, so everything is checked here.
struct ByteFacts {
  bool may_have_zero = true;  // false: no 0x00 byte
  bool may_have_high = true;  // false: no byte at or above 0x80 (pure ASCII)
};

// Text that detect_and_decode would find to be UTF-8: a view of the caller's
// bytes, since such text decodes to itself.
struct Utf8View {
  std::string_view text;  // the bytes without their mark
  std::string_view encoding;  // LABEL_UTF8 or LABEL_UTF8_BOM
  std::size_t replacement_chars = 0;
  bool had_bom = false;
};

// When detect_and_decode would decode bytes as UTF-8 (marked or not), the
// same result without copying anything, and the ENCDBG line written;
// otherwise nothing, and nothing written (the bytes need detect_and_decode).
[[nodiscard]] std::optional<Utf8View> view_as_utf8(std::string_view bytes, const ByteFacts& facts = {});

// A cheap look at the first bytes of a file: false when they show it is not
// UTF-8 (a UTF-16 mark, zero bytes without a UTF-8 mark, malformed UTF-8
// before the cut). True does not promise that view_as_utf8 accepts the whole.
[[nodiscard]] bool may_be_utf8(std::string_view prefix);

// While one lives, decodes on its thread keep their ENCDBG lines in it instead
// of writing them, so that a caller decoding two files at once can print
// each file's lines together, in the files' order.
class HeldDebugLines {
 public:
  HeldDebugLines();
  ~HeldDebugLines();
  HeldDebugLines(const HeldDebugLines&) = delete;
  HeldDebugLines& operator=(const HeldDebugLines&) = delete;

  [[nodiscard]] std::string take() { return std::move(m_lines); }

 private:
  std::string m_lines;
  std::string* m_outer;
};

// Writes lines taken from a HeldDebugLines to standard output.
void write_debug_lines(std::string_view lines);

// Decodes bytes (byte-order mark already removed) with one encoding and
// reports the given label and flag. Writes the ENCDBG line when
// SIDELANE_ENC_DEBUG is set.
[[nodiscard]] DecodedText decode_with(Encoding encoding, std::string_view bytes,
                                      std::string_view label, bool had_bom);

}  // namespace sidelane::encoding
