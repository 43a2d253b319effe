/*
 * Tests the text layer: split_lines with classify_eol for line ends, looks_binary for the binary
 * check, and load_text_document, which reads a file, refuses binary content, picks an encoding and
 * fills an info summary beside the lines. Helpers build real formats byte by byte (PNG chunks with
 * CRC-32, a stored zlib stream with Adler-32, a ZIP of stored members, UTF-16 in either byte
 * order), so the check meets heads like real tools write. Loader tests write their input through
 * TempDir, then check the lines, encoding, BOM, line count, line-end style and count of
 * replacement characters.
 */
#include "text/text_document.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>
#include <vector>

#include "../support/temp_dir.h"

namespace sidelane::text {
namespace {

using sidelane::test_support::TempDir;

// Copies a LineList into plain strings so gtest can compare it with an expected vector and print
// both sides on a mismatch.
std::vector<std::string> as_strings(const LineList& lines) {
  return {lines.begin(), lines.end()};
}

// Terminators are dropped from the lines, and each lone CR, lone LF or CRLF ends one line, so
// "a\r\r\nb" is a CR then a CRLF and gives three lines; the style comes from the per-kind counts,
// not from the lines.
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
    // PrintToString escapes CR, LF and other control bytes, so a failing case names its input
    // readably.
    EXPECT_EQ(as_strings(split.lines), c.lines) << testing::PrintToString(c.text);
    EXPECT_EQ(classify_eol(split.counts), c.eol) << testing::PrintToString(c.text);
  }
}

// Bitwise CRC-32 with the reflected polynomial, the checksum PNG chunks and ZIP entries carry; 0u
// - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial is XORed
// in without a branch. Starting at all ones and inverting at the end make the CRC of an empty
// input 0.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Most significant byte first, as PNG writes lengths and CRCs: 13 becomes 00 00 00 0D.
std::string big_endian32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Lowest byte first for the given count of bytes; higher bytes are dropped, so
// little_endian(0x1234, 2) gives 34 12.
std::string little_endian(std::uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i));
  return out;
}

// The length counts the data alone, while the CRC covers type plus data but not the length, which
// is why typed is built first.
std::string png_chunk(std::string_view type, const std::string& data) {
  const std::string typed = std::string(type) + data;
  return big_endian32(static_cast<std::uint32_t>(data.size())) + typed + big_endian32(crc32(typed));
}

// A zlib stream holding data in one stored (uncompressed) block.
std::string stored_zlib(const std::string& data) {
  // Adler-32: a sums the bytes starting from 1, b sums the running a, both modulo 65521; the
  // stream ends with b in the high half and a in the low half, most significant byte first.
  std::uint32_t a = 1;
  std::uint32_t b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  // The block length is followed by its ones' complement in 16 bits; little_endian keeps only two
  // bytes, so data must stay under 64 KiB to fit one stored block.
  const auto len = static_cast<std::uint32_t>(data.size());
  return "\x78\x01\x01" + little_endian(len, 2) + little_endian(~len & 0xFFFF, 2) + data + big_endian32(b << 16 | a);
}

// A ZIP archive of stored members, as archivers write small files.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& members) {
  // local collects each member's header and data; central collects directory entries pointing back
  // at them; the end record after both gives the entry count, directory size and where the
  // directory starts.
  std::string local;
  std::string central;
  for (const auto& [name, data] : members) {
    // Read before appending, so this is where the member's local header begins.
    const auto offset = static_cast<std::uint32_t>(local.size());
    // CRC, compressed and uncompressed size (equal, as nothing is compressed), name length and an
    // empty extra field; local and central headers share these fields.
    const std::string sizes = little_endian(crc32(data), 4) + little_endian(static_cast<std::uint32_t>(data.size()), 4) +
                              little_endian(static_cast<std::uint32_t>(data.size()), 4) +
                              little_endian(static_cast<std::uint32_t>(name.size()), 2) + little_endian(0, 2);
    const std::string common = little_endian(20, 2) + little_endian(0, 2) + little_endian(0, 2) +
                               little_endian(0x5A8E6B21, 4) + sizes;  // version, flags, method, time and date
    local += "PK\x03\x04" + common + name + data;
    // The central entry wraps the shared fields with its own fields and ends with the member's
    // offset and name, so each local header can be found from the directory.
    central += "PK\x01\x02" + little_endian(0x031E, 2) + common + little_endian(0, 2) + little_endian(0, 2) +
               little_endian(0, 2) + little_endian(0x81A40000u, 4) + little_endian(offset, 4) + name;
  }
  const auto count = static_cast<std::uint32_t>(members.size());
  // The directory begins right after the last member, so its offset is local.size().
  return local + central + "PK\x05\x06" + little_endian(0, 4) + little_endian(count, 2) + little_endian(count, 2) +
         little_endian(static_cast<std::uint32_t>(central.size()), 4) +
         little_endian(static_cast<std::uint32_t>(local.size()), 4) + little_endian(0, 2);
}

// Each code unit becomes two bytes in the chosen order; characters beyond U+FFFF already sit in
// the u16string as two surrogate units. 'A' gives 41 00 little endian and 00 41 big endian.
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
    // Zeros sit every size/zeros bytes, shifted by one on odd i, so they fall on even and odd
    // offsets alike and cannot pass for one byte of each UTF-16 unit: for 100 bytes and 10 zeros
    // they land at 0, 11, 20, 31 and so on.
    for (std::size_t i = 0; i < zeros; ++i) bytes[i * (size / zeros) + i % 2] = '\0';  // both parities
    return bytes;
  };
  std::string utf16le;
  // Each ASCII character followed by a zero byte: UTF-16LE without a mark, half its bytes zero,
  // which must still count as text.
  for (char c : std::string("hello world")) utf16le += std::string{c, '\0'};

  struct Case {
    std::string bytes;
    bool binary;
    const char* why;
  };
  const Case cases[] = {
      {spread_zeros(100, 10), true, "10% zeros over both parities"},
      {spread_zeros(100, 5), false, "5% is not more than 5%"},
      {spread_zeros(100, 2), false, "two stray zeros"},
      {"a log line\0\x01\x02 with a NUL written into it"s, false, "one stray zero among control characters"},
      {"ab\0c\0d\0e\0\0\0"s, true, "a NUL unit"},
      {std::string(1, '\0'), true, "a lone zero byte"},
      {"a\0b\0\0"s, true, "a zero in an odd last byte"},
      {std::string(2, '\0'), true, "two zero bytes"},
      {utf16le, false, "UTF-16LE without a mark"},
      {utf16(u"a\u0001b", false), true, "UTF-16 pattern holding a control character"},
      {utf16(std::u16string(u"ab\0c", 4), false), true, "UTF-16 pattern holding NUL"},
      {utf16(u"a\uE000b", false), false, "UTF-16 holding a private use character"},
      {utf16(u"\U0001F600\U0001F600\U0001F600", false), false, "UTF-16 of emoji alone, zeros only in the pairs"},
      {utf16(u"ok \U0001F600\U0001F600\U0001F600\U0001F600\n", true), false, "UTF-16BE, as many emoji as ASCII"},
      {utf16(u"\U00010000\U00010000 x\n", false), false, "U+10000: a surrogate pair of two U+xx00 units"},
      {std::string("\xFF\xFE") + std::string(50, '\0'), false, "a UTF-16 mark skips the check"},
      {std::string("\xEF\xBB\xBF") + spread_zeros(40, 4), true, "a UTF-8 mark does not skip it"},
      {"", false, "empty"},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_binary(c.bytes), c.binary) << c.why;
}

// File heads as the formats write them, and UTF-16 text without a mark in
// several scripts, through the loader.
TEST(BinaryCheck, RealFileHeadsAndUtf16Text) {
  // Reads up to 8 KiB of the running test binary as a real ELF head; gcount trims the buffer if
  // the file is shorter.
  std::string elf;
  {
    std::ifstream self("/proc/self/exe", std::ios::binary);
    elf.resize(8192);
    self.read(elf.data(), static_cast<std::streamsize>(elf.size()));
    elf.resize(static_cast<std::size_t>(self.gcount()));
  }
  ASSERT_EQ(elf.substr(0, 4), "\x7F" "ELF");
  using namespace std::string_literals;
  // A 16x16 icon: a diagonal on a transparent ground, in a stored zlib stream.
  std::string pixels;
  // Each of the 16 rows is a filter byte and 16 pixels of four bytes, so pixels is 16 × 65 = 1040
  // bytes, well within one stored block.
  for (int y = 0; y < 16; ++y) {
    pixels += '\0';  // no filter
    for (int x = 0; x < 16; ++x) pixels += x == y ? "\x20\x60\xC0\xFF"s : std::string(4, '\0');
  }
  const std::string png = "\x89PNG\r\n\x1A\n"s + png_chunk("IHDR", "\0\0\0\x10\0\0\0\x10\x08\x06\0\0\0"s) +
                          png_chunk("IDAT", stored_zlib(pixels)) + png_chunk("IEND", "");
  const std::string zip = stored_zip({{"README.md", "# Notes\n"}, {"src/main.cpp", "int main() {}\n"},
                                      {"src/util.h", "#pragma once\n"}, {"LICENSE", "MIT\n"}});
  // A PDF page whose image is an uncompressed black-and-white bitmap.
  std::string image;
  // 3072 bytes matching /Length 3072: every seventh pixel's three components are 0xFF, the rest
  // zero, so the raw stream is mostly zeros.
  for (int i = 0; i < 32 * 32 * 3; ++i) image += (i / 3) % 7 == 0 ? '\xFF' : '\0';
  const std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                          "5 0 obj\n<< /Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8 /Length 3072 >>\nstream\n"s +
                          image + "\nendstream\nendobj\n";
  // The first resize pads the header page with zeros to 4096, then the second page's bytes follow
  // and are padded to 8192, the whole span the check reads.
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
  // U+1F600 is the pair D83D DE00, U+E000 a private use character: units
  // with a zero low byte.
  const std::u16string emoji = repeated(u"ok \U0001F600\U0001F600 build passed \U0001F680\n", 80);
  const std::u16string private_use = repeated(u"icon \uE000\uE100\uF8FF label\n", 80);

  // The loader lets the text through, and the detector decodes it.
  struct Case {
    const char* name;
    std::string bytes;
    bool binary;
    const char* encoding = "";
  };
  // Binary cases must be refused with the message checked below; text cases must decode in the
  // expected byte order with all 80 lines and no replacement characters, so a wrong order guess
  // fails here.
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
      {"emoji-le", utf16(emoji, false), false, "UTF-16LE"},
      {"emoji-be", utf16(emoji, true), false, "UTF-16BE"},
      {"private-use-le", utf16(private_use, false), false, "UTF-16LE"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // write returns the path of the new file, which the refusal message must contain.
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

// The second 8 KiB are all zeros, yet the result is false, so bytes past 8192 never count.
TEST(BinaryCheck, LooksOnlyAtTheFirst8KiB) {
  std::string bytes(8192, 'a');
  bytes += std::string(8192, '\0');
  EXPECT_FALSE(looks_binary(bytes));
}

TEST(LoadTextDocument, SummaryOfAFile) {
  TempDir dir;
  // Three BOM bytes plus ten of text make size 13: info.size counts the whole file, while the
  // lines hold neither the mark nor the terminators.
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

// Without bytes the encoding still reads UTF-8, with no BOM, style NONE and zero lines, as
// split_lines gives for "".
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
  // Zero high bytes and no mark: the loader still picks UTF-16LE and converts, and the final LF
  // adds no empty line.
  for (char c : std::string("ab\ncd\n")) bytes += std::string{c, '\0'};
  auto doc = load_text_document(dir.write("u16.txt", bytes));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(doc->info.encoding, "UTF-16LE");
  EXPECT_EQ(as_strings(doc->lines), (std::vector<std::string>{"ab", "cd"}));
}

TEST(LoadTextDocument, InvalidBytesStillLoad) {
  TempDir dir;
  // Bytes that do not decode are counted in replacement_chars and the document still loads rather
  // than failing.
  auto doc = load_text_document(dir.write("bad.txt", "ok\xFF\xFE!\xC3z"));  // odd length, not UTF-8: GBK
  ASSERT_TRUE(doc.has_value());
  EXPECT_GT(doc->info.replacement_chars, 0u);
}

// Read failures return an error naming the path with the system's error text; a folder fails at
// reading, and 10 zeros in 100 bytes is enough for bin.dat to be refused as binary.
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
