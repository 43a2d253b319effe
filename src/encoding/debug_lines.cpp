#include "encoding/detail/debug_lines.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "encoding/detail/decoders.h"
#include "encoding/encoding.h"

namespace sidelane::encoding {
namespace {

// Read on every decode so it can be switched on in a running session.
constexpr const char* DEBUG_VARIABLE = "SIDELANE_ENC_DEBUG";

// Where this thread's debug lines go instead of standard output, if anywhere.
thread_local std::string* t_held_lines = nullptr;

bool debug_enabled() {
  const char* value = std::getenv(DEBUG_VARIABLE);
  return value != nullptr && detail::is_valid_utf8(value);
}

// Characters in well-formed UTF-8: every byte that does not continue a sequence.
[[nodiscard]] std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

namespace detail {

// The debug line is built first and written with one call, so lines from
// decodes on different threads do not interleave.
void write_debug_line(std::string_view label, std::size_t bytes_read, std::size_t text_chars) {
  if (!debug_enabled()) return;
  std::string line = "ENCDBG ";
  line += label;
  // The decoder always runs to the end of its input, so it never stops for
  // lack of output room.
  line += " result=InputEmpty read=";
  line += std::to_string(bytes_read);
  line += " text_chars=";
  line += std::to_string(text_chars);
  line += '\n';
  if (t_held_lines != nullptr) {
    *t_held_lines += line;
    return;
  }
  write_debug_lines(line);
}

void write_debug_line(std::string_view label, std::size_t bytes_read, std::string_view text) {
  if (debug_enabled()) write_debug_line(label, bytes_read, count_characters(text));
}

}  // namespace detail

HeldDebugLines::HeldDebugLines() : m_outer(t_held_lines) { t_held_lines = &m_lines; }

HeldDebugLines::~HeldDebugLines() { t_held_lines = m_outer; }

void write_debug_lines(std::string_view lines) {
  if (lines.empty()) return;
  std::fwrite(lines.data(), 1, lines.size(), stdout);
  std::fflush(stdout);
}

}  // namespace sidelane::encoding
