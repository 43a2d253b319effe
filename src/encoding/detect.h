// Deciding the encoding of a file's bytes, without decoding them.
//
//   const Detection found = detect_encoding(bytes);
//   found.label                      // "UTF-8", "UTF-8 BOM", "UTF-16LE", "UTF-16BE" or "GBK"
//   bytes.substr(found.mark_size)    // the text, for the decoder of found.encoding
//
// The rules, first match wins: a byte-order mark; UTF-16 without a mark,
// told by its zero bytes or by its units; well-formed UTF-8; GBK for an odd
// length; else whichever of GBK, UTF-16LE and UTF-16BE scores best as text
// (ties to GBK, then to little-endian). Pure: nothing is written anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "encoding/encoding.h"

namespace sidelane::encoding {

enum class DetectedBy {
  Mark,            // a byte-order mark
  Utf16Pattern,    // no mark, but the zero bytes or the units of UTF-16
  WellFormedUtf8,  // no mark, and well-formed UTF-8
  OddLength,       // not UTF-8, and too long by a byte for UTF-16
  Scores,          // the best plausibility score of the candidates
};

// One candidate decoding, scored as text without being written.
struct CandidateScore {
  std::string_view label;
  std::uint64_t score = 0;  // plausibility sum (detail/decoders.h)
  std::size_t chars = 0;    // characters its decoder would produce
};

struct Detection {
  Encoding encoding = Encoding::Utf8;
  std::string_view label = LABEL_UTF8;
  std::size_t mark_size = 0;  // leading byte-order mark, not part of the text
  DetectedBy reason = DetectedBy::Mark;
  // Set when the scan that proved the text well-formed UTF-8 counted its
  // U+FFFD: the text is then the bytes after the mark themselves.
  std::optional<std::size_t> utf8_replacements;
  // The candidates in the order they were scored, when reason is Scores.
  std::vector<CandidateScore> scores;
};

[[nodiscard]] Detection detect_encoding(std::string_view bytes);

// Bytes that detect_encoding finds to be UTF-8, marked or not, and that are
// well-formed after the mark: the detection, with utf8_replacements set
// (zero when facts say there is no byte above ASCII). Otherwise nothing.
[[nodiscard]] std::optional<Detection> detect_well_formed_utf8(std::string_view bytes, const ByteFacts& facts = {});

}  // namespace sidelane::encoding
