// Loading text from bytes: the binary check, decoding, line splitting and
// the line-ending classification. Lines never hold a terminator, and the
// terminator counts agree with the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/text_document.h"

using namespace sidelane::text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)looks_binary(bytes);

  // Bytes in memory never shrink under the reader: decoding cannot fail.
  const auto decoded = decode_text_document("fuzz.txt", FileBytes::from_string(bytes));
  FUZZ_CHECK(decoded.has_value());
  const TextDocument& doc = *decoded;
  FUZZ_CHECK(doc.info.size == size);
  FUZZ_CHECK(doc.info.line_count == doc.lines.size());
  for (std::size_t i = 0; i < doc.lines.size(); ++i)
    FUZZ_CHECK(doc.lines[i].find_first_of("\r\n") == std::string_view::npos);

  // Splitting the raw bytes directly: terminators plus line bytes make up
  // the whole text, and the classification names what was counted.
  const SplitText split = split_lines(bytes);
  std::size_t line_bytes = 0;
  for (std::size_t i = 0; i < split.lines.size(); ++i) line_bytes += split.lines[i].size();
  const TerminatorCounts& c = split.counts;
  FUZZ_CHECK(line_bytes + 2 * c.crlf + c.lf + c.cr == size);
  const std::string_view eol = classify_eol(c);
  const int kinds = (c.crlf > 0) + (c.lf > 0) + (c.cr > 0);
  FUZZ_CHECK(kinds != 0 || eol == EOL_NONE);
  FUZZ_CHECK(kinds <= 1 || eol == EOL_MIXED);
  return 0;
}
