// The ENCDBG lines, one per decode, written to standard output when
// SIDELANE_ENC_DEBUG is set (or held by a HeldDebugLines of the thread).
#pragma once

#include <cstddef>
#include <string_view>

namespace sidelane::encoding::detail {

void write_debug_line(std::string_view label, std::size_t bytes_read, std::size_t text_chars);
// The same for decoded text, whose characters are counted only when the
// line is wanted.
void write_debug_line(std::string_view label, std::size_t bytes_read, std::string_view text);

}  // namespace sidelane::encoding::detail
