// Cutting into line-aligned chunks and counting lines on 0x0A.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bigfile/line_chunks.h"

namespace {

using sidelane::bigfile::ByteRange;
using sidelane::bigfile::count_lines;
using sidelane::bigfile::cut_line_chunks;

// Chunks are half-open byte ranges. Each chunk is cut just after the first 0x0A at or beyond chunk
// start + target; when no such byte exists, the rest becomes one chunk.
TEST(CutLineChunks, CutsJustAfterTheFirstLineFeedPastTheTarget) {
  struct Case {
    const char* what;
    std::string bytes;
    std::size_t target;
    std::vector<ByteRange> chunks;
  };
  // In "aaaa\nbbbb\n..." with target 4, the second chunk starts at 5 and looks from 9, where the
  // 0x0A sits, so it ends at 10. In "abc\n", the search would start at 4, the end of the data, so
  // the whole input is one chunk.
  const Case cases[] = {
      {"empty bytes give no chunk", "", 4, {}},
      {"fewer bytes than the target: one chunk", "ab\ncd", 8, {{0, 5}}},
      {"exactly the target: one chunk", "abc\n", 4, {{0, 4}}},
      {"the line feed at the mark itself ends the chunk", "abcd\nef\n", 4, {{0, 5}, {5, 8}}},
      {"a line feed before the mark does not count", "a\nbcdefgh\nij", 4, {{0, 10}, {10, 12}}},
      // Target + 10 bytes whose first line end past the mark is the last byte.
      {"the only line end past the mark is the last byte", "abcdefghijklm\n", 4, {{0, 14}}},
      {"no line feed past the mark: the rest is one chunk", "ab\ncdefghijk", 4, {{0, 12}}},
      {"every chunk but the last ends after 0x0A", "aaaa\nbbbb\ncccc\ndd", 4,
       {{0, 5}, {5, 10}, {10, 15}, {15, 17}}},
  };
  for (const auto& c : cases) EXPECT_EQ(cut_line_chunks(c.bytes, c.target), c.chunks) << c.what;
}

// The result is the number of 0x0A bytes, plus one when the input is non-empty and its last byte
// is not 0x0A.
TEST(CountLines, CountsLineFeedsPlusAnUnterminatedTail) {
  // Long inputs run through the wide counting path and its periodic fold.
  std::string long_lines;
  for (int i = 0; i < 10000; ++i) long_lines += "line " + std::to_string(i) + "\n";
  const std::string all_feeds(5000, '\n');
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t lines;
  };
  // 20000 line feeds are 625 steps of 32, well past 255. The "x" added to long_lines is an
  // unterminated line that counts as one more.
  const Case cases[] = {
      {"empty", "", 0},
      {"no line feed at all", "abc", 1},
      {"terminated", "a\nb\n", 2},
      {"unterminated last line", "a\nb", 2},
      {"a lone line feed", "\n", 1},
      {"carriage returns do not end lines", "a\rb\r\n", 1},
      {"many lines", long_lines, 10000},
      {"more line feeds than a byte counter holds", all_feeds, 5000},
      {"more than 255 steps of 32 line feeds", std::string(20000, '\n'), 20000},
      {"unaligned tail", long_lines + "x", 10001},
  };
  for (const auto& c : cases) EXPECT_EQ(count_lines(c.bytes), c.lines) << c.what;
}

}  // namespace
