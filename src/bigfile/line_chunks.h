// Cutting a text file's bytes into line-aligned chunks and counting lines.
//
//   std::vector<ByteRange> chunks = cut_line_chunks(bytes, CHUNK_TARGET_SIZE);
//   std::uint64_t n = count_lines(bytes.substr(c.start, c.end - c.start));
//
// A line ends at the byte 0x0A. Every chunk but the last ends just after a
// 0x0A byte, so no line spans two chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace sidelane::bigfile {

// Large enough that a chunk's digest costs far more than its bookkeeping,
// small enough that a few differing lines decode only a few MiB.
inline constexpr std::size_t CHUNK_TARGET_SIZE = 4 * 1024 * 1024;

// [start, end) in bytes.
struct ByteRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// A search for a line end reads this much at a time, so that a file with
// no line feed for GiBs can hand back what it has read.
inline constexpr std::size_t SCAN_WINDOW = 64 * 1024 * 1024;

// Chunks that tile bytes in order: from each start, the cut goes just after
// the first 0x0A at or after start + target, or at the end of the bytes when
// there is none or fewer than target bytes remain. Empty bytes give no chunk.
[[nodiscard]] std::vector<ByteRange> cut_line_chunks(std::string_view bytes, std::size_t target);

// The same, appending to out. `passed` hears of every whole SCAN_WINDOW a
// search for a line end has read past without finding one, and stops the
// cut by returning false; the result is false when it was stopped. The
// caller owns out so that a read fault while cutting a mapped file loses
// nothing that needs freeing.
[[nodiscard]] bool cut_line_chunks(std::string_view bytes, std::size_t target, std::vector<ByteRange>& out,
                                   const std::function<bool(ByteRange)>& passed);

[[nodiscard]] std::uint64_t count_line_feeds(std::string_view bytes);

// 0x0A bytes, plus one for a non-empty tail that does not end with 0x0A.
[[nodiscard]] inline std::uint64_t count_lines(std::string_view bytes) {
  if (bytes.empty()) return 0;
  return count_line_feeds(bytes) + (bytes.back() != '\n' ? 1 : 0);
}

}  // namespace sidelane::bigfile
