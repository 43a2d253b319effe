#include "text/text_document.h"

#include <gtest/gtest.h>

#include <fstream>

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

// Bytes that look like compressed data: zeros at either parity, about one
// byte in 256.
std::string noise(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  for (auto& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<char>(seed >> 24);
  }
  return bytes;
}

std::string utf16(std::u16string_view text, bool big_endian) {
  std::string bytes;
  for (char16_t unit : text) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

std::u16string repeated(std::u16string_view line, std::size_t times) {
  std::u16string text;
  for (std::size_t i = 0; i < times; ++i) text += line;
  return text;
}

TEST(BinaryCheck, ZeroBytePatterns) {
  using namespace std::string_literals;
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
      {spread_zeros(100, 2), true, "two zeros, one at each parity"},
      {"ab\0c\0d\0e\0\0\0"s, true, "a NUL unit"},
      {std::string(1, '\0'), true, "a lone zero byte"},
      {"text\0\x01\x02 more text"s, false, "one stray zero among control characters"},
      {std::string(2, '\0'), true, "two zero bytes"},
      {utf16le, false, "UTF-16LE without a mark"},
      {utf16(u"a\u0001b", false), true, "UTF-16 pattern holding a control character"},
      {utf16(std::u16string(u"ab\0c", 4), false), true, "UTF-16 pattern holding NUL"},
      {utf16(u"a\uE000b", false), true, "UTF-16 pattern holding a private use character"},
      {std::string("\xFF\xFE") + std::string(50, '\0'), false, "a UTF-16 mark skips the check"},
      {std::string("\xEF\xBB\xBF") + spread_zeros(40, 4), true, "a UTF-8 mark does not skip it"},
      {"", false, "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_binary(c.bytes), c.binary) << c.why;
}

// File heads as the formats write them, and UTF-16 text without a mark in
// several scripts, through the loader.
TEST(BinaryCheck, RealFileHeadsAndUtf16Text) {
  std::string elf;
  {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    elf.resize(8192);
    self.read(elf.data(), static_cast<std::streamsize>(elf.size()));
    elf.resize(static_cast<std::size_t>(self.gcount()));
  }
  ASSERT_EQ(elf.substr(0, 4), "\x7F" "ELF");
  using namespace std::string_literals;
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x01\0\0\0\0\xC8\x08\x06\0\0\0\x5C\x72\xA8\x66"s +
                          "\0\0\x20\0IDAT\x78\x9C"s + noise(8192, 1);
  const std::string zip = "PK\x03\x04\x14\0\0\0\x08\0\x21\x6B\x8E\x5A\x3C\x1F\x0B\x92\x00\x20\0\0\x00\x80\0\0\x08\0\x1C\0"s +
                          "main.cppUT\x09\0\x03\x1A\x2B\x3C\x4D"s + noise(8192, 2);
  const std::string pdf = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n4 0 obj\n<< /Length 7600 /Filter /FlateDecode >>\nstream\n"s +
                          noise(7600, 3) + "\nendstream\nendobj\n";
  std::string sqlite = "SQLite format 3\0\x10\0\x01\x01\0\x40\x20\x20\0\0\0\x02\0\0\0\x02"s;
  sqlite.resize(4096, '\0');
  sqlite += "\x0D\0\0\0\x01\x0F\xC0\0\x0F\xC0"s;
  sqlite.resize(8192, '\0');

  const std::u16string latin = repeated(u"The quick brown fox jumps over the lazy dog.\r\n", 80);
  const std::u16string cjk = repeated(u"一行一行地对比两个文件，找出改动的地方。最后保存合并结果。\n", 80);
  // Prose without ASCII but the line ends, and U+4E00 (a zero low byte) in it.
  const std::u16string chinese_prose = repeated(u"天地玄黄宇宙洪荒，日月盈昃一辰宿列张。寒来暑往，秋收冬藏。\r\n", 80);
  const std::u16string cyrillic = repeated(u"Съешь же ещё этих мягких французских булок, да выпей чаю.\n", 80);
  const std::u16string mixed = repeated(u"Naïve café — Привет, 世界! ½ × 3 = 1.5 €\tdone\n", 80);

  // The loader lets the text through, and the detector decodes it.
  struct Case {
    const char* name;
    std::string bytes;
    bool binary;
    const char* encoding = "";
  };
  const Case cases[] = {
      {"elf", elf, true},
      {"png", png, true},
      {"zip", zip, true},
      {"pdf", pdf, true},
      {"sqlite", sqlite, true},
      {"latin-le", utf16(latin, false), false, "UTF-16LE"},
      {"latin-be", utf16(latin, true), false, "UTF-16BE"},
      {"cjk-le", utf16(cjk, false), false, "UTF-16LE"},
      {"cjk-be", utf16(cjk, true), false, "UTF-16BE"},
      {"chinese-prose-le", utf16(chinese_prose, false), false, "UTF-16LE"},
      {"cyrillic-le", utf16(cyrillic, false), false, "UTF-16LE"},
      {"cyrillic-be", utf16(cyrillic, true), false, "UTF-16BE"},
      {"mixed-le", utf16(mixed, false), false, "UTF-16LE"},
      {"mixed-be", utf16(mixed, true), false, "UTF-16BE"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    const auto path = dir.write(c.name, c.bytes);
    auto doc = load_text_document(path);
    if (c.binary) {
      ASSERT_FALSE(doc.has_value()) << c.name;
      EXPECT_EQ(doc.error(), path + " 是二进制文件，请使用文件夹对比或大文件字节对比");
    } else {
      ASSERT_TRUE(doc.has_value()) << c.name << ": " << doc.error();
      EXPECT_EQ(doc->info.encoding, c.encoding) << c.name;
      EXPECT_EQ(doc->info.line_count, 80u) << c.name;
      EXPECT_EQ(doc->info.replacement_chars, 0u) << c.name;
    }
  }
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
