#include "bigfile/fetch_range.h"

#include <fmt/format.h>

#include <cstring>

#include "encoding/encoding.h"
#include "text/text_document.h"

namespace sidelane::bigfile {

LineWindow line_window(std::string_view text, std::uint64_t start_line, std::uint64_t count) {
  LineWindow window{start_line, {}};
  if (count == 0) return window;
  // Walks line feeds up to the window's end only; lines before the window
  // are skipped without being copied, lines after it are never looked at.
  std::uint64_t index = 0;
  std::size_t pos = 0;
  for (;;) {
    const void* found = pos < text.size() ? std::memchr(text.data() + pos, '\n', text.size() - pos) : nullptr;
    const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
    if (index >= start_line) {
      std::string_view line = text.substr(pos, end - pos);
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      window.lines.emplace_back(line);
      // index - start_line cannot overflow, unlike start_line + count.
      if (index - start_line + 1 >= count) break;
    }
    if (!found) break;
    pos = end + 1;
    ++index;
  }
  return window;
}

std::expected<LineWindow, Failure> fetch_line_range(const std::string& path, std::uint64_t start_line,
                                                    std::uint64_t count) {
  auto bytes = text::read_whole_file(path);
  if (!bytes)
    return std::unexpected(Failure(text::read_failure_kind(bytes.error()), fmt::format("无法读取 {}: {}", path, bytes.error()),
                                   {{"path", path}, {"cause", bytes.error()}}));
  const encoding::DecodedText decoded = encoding::detect_and_decode(*bytes);
  std::string().swap(*bytes);  // the raw bytes are not needed past decoding
  return line_window(decoded.text, start_line, count);
}

}  // namespace sidelane::bigfile
