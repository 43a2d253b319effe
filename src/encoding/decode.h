// Turning a file's bytes into UTF-8 text once, in the encoding detection
// chose (detect.h). Writes nothing anywhere: the debug lines are the
// caller's (detail/debug_lines.h).
#pragma once

#include <string>
#include <string_view>

#include "encoding/detect.h"
#include "encoding/encoding.h"

namespace sidelane::encoding {

// Decodes text (any byte-order mark already removed) with one encoding and
// reports the given label and flag.
[[nodiscard]] DecodedText decode_as(Encoding encoding, std::string_view text, std::string_view label, bool had_bom);

[[nodiscard]] DecodedText decode_detected(std::string_view bytes, const Detection& found);
// The same, keeping the caller's buffer for the text when the detection
// found well-formed UTF-8, which decodes to itself.
[[nodiscard]] DecodedText decode_detected(std::string&& bytes, const Detection& found);

}  // namespace sidelane::encoding
