// Decoding parts of a mapped text file: the file's encoding label from its
// first bytes, and the lines of a run of chunks.
//
//   auto label = sniff_encoding(file);                  // "UTF-8", "GBK", ...
//   std::string raw;
//   if (!read_range(file, range, raw)) ...  // truncated
//   StretchText text;
//   decode_lines(raw, stretch_decoder(raw, decoder_for_label(label)), text);
//   for (std::string_view line : text.lines) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bigfile/line_chunks.h"
#include "bigfile/mapped_file.h"
#include "encoding/encoding.h"

namespace sidelane::bigfile {

// Prefix of each file that decides its encoding label: enough text for the
// detector's statistics without reading a large file.
inline constexpr std::size_t ENCODING_SNIFF_BYTES = 65536;

// The encoding label of a file whose first min(size, ENCODING_SNIFF_BYTES)
// bytes are prefix; file_size tells whether the prefix was cut. A cut can
// split a UTF-8 sequence at the very end, which alone would make valid UTF-8
// look like GBK; such a prefix counts as UTF-8.
[[nodiscard]] std::string label_of_prefix(std::string_view prefix, std::uint64_t file_size);

// label_of_prefix of the file's own prefix; empty when the file shrank while
// being read (the caller checks unchanged() and reports it).
[[nodiscard]] std::string sniff_encoding(const MappedFile& file);

// The decoder a label selects: GBK, the two UTF-16 forms, else UTF-8.
[[nodiscard]] encoding::Encoding decoder_for_label(std::string_view label);

// How a byte run that starts a differing stretch is decoded: a byte-order
// mark at its start wins over the file's decoder and is skipped.
struct StretchDecoder {
  encoding::Encoding encoding = encoding::Encoding::Utf8;
  std::size_t skip = 0;  // byte-order mark length
  std::string_view label;
};
[[nodiscard]] StretchDecoder stretch_decoder(std::string_view head, encoding::Encoding file_decoder);

// True when the decoder turns every 0x0A byte into one U+000A and nothing
// else into U+000A, so the decoded line count equals the byte line count.
[[nodiscard]] inline bool keeps_byte_lines(encoding::Encoding e) {
  return e == encoding::Encoding::Utf8 || e == encoding::Encoding::Gbk;
}

// The decoded lines of one byte range. Lines are views into text; the
// object is neither copied nor moved so that they stay valid.
struct StretchText {
  std::string text;
  std::vector<std::string_view> lines;

  StretchText() = default;
  StretchText(const StretchText&) = delete;
  StretchText& operator=(const StretchText&) = delete;
};

// Splits decoded text at every U+000A and strips the carriage returns that
// end each piece. ends_with_line_feed: the raw bytes ended with 0x0A, whose
// empty last piece is then dropped.
void split_decoded_lines(StretchText& out, bool ends_with_line_feed);

// Reads the bytes of range into out, reusing its memory; false when the
// file shrank under the read.
[[nodiscard]] bool read_range(const MappedFile& file, ByteRange range, std::string& out);

// Decodes raw with decoder (skipping its byte-order mark) and splits the
// text into lines; no bytes make no lines.
void decode_lines(std::string_view raw, const StretchDecoder& decoder, StretchText& out);

}  // namespace sidelane::bigfile
