// The public entry points: detection (detect.cpp), then one decode
// (decode.cpp), then the ENCDBG lines of what was done.
#include "encoding/encoding.h"

#include <utility>

#include "encoding/decode.h"
#include "encoding/detail/debug_lines.h"
#include "encoding/detect.h"

namespace sidelane::encoding {
namespace {

// A scored detection's lines are those of the decodes that scored the
// candidates, in their order; the winner's own decode adds none. Any
// other detection has the one line of its decode.
void write_debug_lines_of(const Detection& found, const DecodedText& decoded, std::size_t bytes_read) {
  if (found.scores.empty()) {
    detail::write_debug_line(found.label, bytes_read, decoded.text);
    return;
  }
  for (const CandidateScore& candidate : found.scores) {
    detail::write_debug_line(candidate.label, bytes_read, candidate.chars);
  }
}

}  // namespace

DecodedText decode_with(Encoding encoding, std::string_view bytes, std::string_view label, bool had_bom) {
  DecodedText decoded = decode_as(encoding, bytes, label, had_bom);
  detail::write_debug_line(label, bytes.size(), decoded.text);
  return decoded;
}

DecodedText detect_and_decode(std::string_view bytes) {
  const Detection found = detect_encoding(bytes);
  DecodedText decoded = decode_detected(bytes, found);
  write_debug_lines_of(found, decoded, bytes.size() - found.mark_size);
  return decoded;
}

DecodedText detect_and_decode(std::string&& bytes) {
  const Detection found = detect_encoding(bytes);
  const std::size_t bytes_read = bytes.size() - found.mark_size;
  DecodedText decoded = decode_detected(std::move(bytes), found);
  write_debug_lines_of(found, decoded, bytes_read);
  return decoded;
}

std::optional<Utf8View> view_as_utf8(std::string_view bytes, const ByteFacts& facts) {
  const std::optional<Detection> found = detect_well_formed_utf8(bytes, facts);
  if (!found) return std::nullopt;
  const std::string_view text = bytes.substr(found->mark_size);
  detail::write_debug_line(found->label, text.size(), text);
  return Utf8View{text, found->label, *found->utf8_replacements, found->mark_size > 0};
}

}  // namespace sidelane::encoding
