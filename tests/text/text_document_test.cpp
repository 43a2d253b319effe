#include "text/text_document.h"

#include <gtest/gtest.h>

#include "../support/temp_dir.h"

namespace sidelane::text {
namespace {

using sidelane::test_support::TempDir;

std::vector<std::string> as_strings(const LineList& lines) {
  return {lines.begin(), lines.end()};
}

TEST(SplitLines, TerminatorsAndStyles) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
    std::string_view eol;
  };
  const Case cases[] = {
      {"", {}, EOL_NONE},
      {"a\nb", {"a", "b"}, EOL_LF},
      {"a\nb\n", {"a", "b"}, EOL_LF},  // a final terminator adds no empty line
      {"a\n\n", {"a", ""}, EOL_LF},    // two terminators enclose an empty line
      {"\n", {""}, EOL_LF},
      {"a\r\nb\r\n", {"a", "b"}, EOL_CRLF},
      {"a\rb", {"a", "b"}, EOL_CR},
      {"a\r\nb\n", {"a", "b"}, EOL_MIXED},
      {"a\rb\n", {"a", "b"}, EOL_MIXED},
      {"a\r\r\nb", {"a", "", "b"}, EOL_MIXED},  // CR then CRLF
      {"a\r", {"a"}, EOL_CR},                   // a CR at the very end
      {"\r\n\r\n", {"", ""}, EOL_CRLF},
      {"a\n\rb", {"a", "", "b"}, EOL_MIXED},  // LF then CR: two terminators
      {"x", {"x"}, EOL_NONE},
  };
  for (const auto& c : cases) {
    SplitText split = split_lines(c.text);
    EXPECT_EQ(as_strings(split.lines), c.lines) << testing::PrintToString(c.text);
    EXPECT_EQ(classify_eol(split.counts), c.eol) << testing::PrintToString(c.text);
  }
}

TEST(BinaryCheck, ZeroBytePatterns) {
  auto spread_zeros = [](std::size_t size, std::size_t zeros) {
    std::string bytes(size, 'x');
    for (std::size_t i = 0; i < zeros; ++i) bytes[i * (size / zeros) + i % 2] = '\0';  // both parities
    return bytes;
  };
  std::string utf16le;
  for (char c : std::string("hello world")) utf16le += std::string{c, '\0'};

  struct Case {
    std::string bytes;
    bool binary;
    const char* why;
  };
  const Case cases[] = {
      {spread_zeros(100, 10), true, "10% zeros over both parities"},
      {spread_zeros(100, 5), false, "5% is not more than 5%"},
      {std::string(1, '\0'), true, "a lone zero byte"},
      {utf16le, false, "UTF-16LE without a mark"},
      {std::string("\xFF\xFE") + std::string(50, '\0'), false, "a UTF-16 mark skips the check"},
      {std::string("\xEF\xBB\xBF") + spread_zeros(40, 4), true, "a UTF-8 mark does not skip it"},
      {"", false, "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_binary(c.bytes), c.binary) << c.why;
}

TEST(BinaryCheck, LooksOnlyAtTheFirst8KiB) {
  std::string bytes(8192, 'a');
  bytes += std::string(8192, '\0');
  EXPECT_FALSE(looks_binary(bytes));
}

TEST(LoadTextDocument, SummaryOfAFile) {
  TempDir dir;
  const auto path = dir.write("crlf.txt", "\xEF\xBB\xBFone\r\ntwo\r\n");
  auto doc = load_text_document(path);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(as_strings(doc->lines), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(doc->info.path, path);
  EXPECT_EQ(doc->info.size, 13u);
  EXPECT_EQ(doc->info.encoding, "UTF-8 BOM");
  EXPECT_TRUE(doc->info.had_bom);
  EXPECT_EQ(doc->info.line_count, 2u);
  EXPECT_EQ(doc->info.eol, "CRLF");
  EXPECT_EQ(doc->info.replacement_chars, 0u);
}

TEST(LoadTextDocument, EmptyFile) {
  TempDir dir;
  auto doc = load_text_document(dir.write("empty.txt", ""));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->info.line_count, 0u);
  EXPECT_EQ(doc->info.eol, "NONE");
  EXPECT_EQ(doc->info.encoding, "UTF-8");
  EXPECT_FALSE(doc->info.had_bom);
}

TEST(LoadTextDocument, Utf16WithoutMarkIsDecoded) {
  TempDir dir;
  std::string bytes;
  for (char c : std::string("ab\ncd\n")) bytes += std::string{c, '\0'};
  auto doc = load_text_document(dir.write("u16.txt", bytes));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->info.encoding, "UTF-16LE");
  EXPECT_EQ(as_strings(doc->lines), (std::vector<std::string>{"ab", "cd"}));
}

TEST(LoadTextDocument, InvalidBytesStillLoad) {
  TempDir dir;
  auto doc = load_text_document(dir.write("bad.txt", "ok\xFF\xFE!\xC3z"));  // odd length, not UTF-8: GBK
  ASSERT_TRUE(doc.has_value());
  EXPECT_GT(doc->info.replacement_chars, 0u);
}

TEST(LoadTextDocument, Failures) {
  TempDir dir;
  const auto missing = (dir.path() / "missing.txt").string();
  auto doc = load_text_document(missing);
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error(), "无法读取 " + missing + "：No such file or directory");

  auto folder = load_text_document(dir.path().string());
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error(), "无法读取 " + dir.path().string() + "：Is a directory");

  const auto binary = dir.write("bin.dat", std::string(90, 'x') + std::string(10, '\0'));
  auto refused = load_text_document(binary);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), binary + " 是二进制文件，请使用文件夹对比或大文件字节对比");
}

}  // namespace
}  // namespace sidelane::text
