// Line windows: the line model, the window arithmetic at the extremes, and
// reading and decoding the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "bigfile/fetch_range.h"

namespace {

using sidelane::bigfile::fetch_line_range;
using sidelane::bigfile::line_window;
using Strings = std::vector<std::string>;

// Used as a start or a count to probe whether start + count wraps past 64 bits.
constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

// line_window works on text in memory. start_line must echo the requested start even when no line
// lies there.
TEST(LineWindow, LinesAndWindows) {
  struct Case {
    const char* name;
    std::string text;
    std::uint64_t start, count;
    Strings lines;
  };
  // Text is split on line feeds, so n line feeds give n + 1 lines. Every carriage return just
  // before a line end, or at the end of the text, is dropped, so "x\r\r\n" yields "x".
  const Case cases[] = {
      {"a final line feed gives an empty last line", "a\nb\n", 1, 5, {"b", ""}},
      {"the whole text", "a\nb\n", 0, MAX, {"a", "b", ""}},
      {"no final line feed", "a\nb", 0, 10, {"a", "b"}},
      {"an empty text is one empty line", "", 0, 1, {""}},
      {"CRLF terminators are removed", "x\r\ny\r\n", 0, 2, {"x", "y"}},
      {"every trailing CR goes", "x\r\r\ny\r", 0, 3, {"x", "y"}},
      {"a lone CR does not end a line", "a\rb\nc", 0, 3, {"a\rb", "c"}},
      {"empty lines count", "\n\n\n", 2, 5, {"", ""}},
      {"a window inside", "0\n1\n2\n3\n4", 1, 2, {"1", "2"}},
      {"count 0", "a\nb\n", 0, 0, {}},
      {"start on the last line", "a\nb\n", 2, 1, {""}},
      {"start beyond the end", "0\n1\n2\n3\n4\n5\n6\n7\n8\n9", 1000, 5, {}},
      // start + count exceeds 64 bits; the end must not wrap around.
      {"start and count near the limit", "a\nb\nc", 1, MAX, {"b", "c"}},
      {"start at the limit", "a\nb", MAX, MAX, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto window = line_window(c.text, c.start, c.count);
    EXPECT_EQ(window.start_line, c.start);
    EXPECT_EQ(window.lines, c.lines);
  }
}

// fetch_line_range reads a file and decodes it before splitting it into lines; results are
// compared as UTF-8 text.
TEST(FetchLineRange, DecodesTheFile) {
  sidelane::test_support::TempDir dir;
  // "一\r\n二\r\n" in UTF-16LE with a mark.
  const auto utf16 = dir.write("u16.txt", std::string("\xFF\xFE\x00\x4E\r\x00\n\x00\x8C\x4E\r\x00\n\x00", 14));
  const auto gbk = dir.write("gbk.txt", "\xD6\xD0\xCE\xC4\n\xB1\xE0\xC2\xEB\n");
  auto window = fetch_line_range(utf16, 1, 5);
  ASSERT_TRUE(window.has_value()) << window.error();
  EXPECT_EQ(window->lines, (Strings{"二", ""}));
  window = fetch_line_range(gbk, 0, 2);
  ASSERT_TRUE(window.has_value()) << window.error();
  EXPECT_EQ(window->lines, (Strings{"中文", "编码"}));
}

TEST(FetchLineRange, UnreadableFiles) {
  sidelane::test_support::TempDir dir;
  const auto missing = (dir.path() / "missing.txt").string();
  const auto folder = dir.path().string();
  struct Case {
    std::string path, message;
  };
  // Unlike compare_binary_files, this message uses an ASCII colon followed by a space.
  const Case cases[] = {
      {missing, "无法读取 " + missing + ": No such file or directory"},
      {folder, "无法读取 " + folder + ": Is a directory"},
  };
  for (const Case& c : cases) {
    // A one-line window at the start still has to read the file, so the read error surfaces.
    auto window = fetch_line_range(c.path, 0, 1);
    ASSERT_FALSE(window.has_value());
    EXPECT_EQ(window.error(), c.message);
  }
}

}  // namespace
