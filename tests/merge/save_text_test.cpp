// Saving lines: the bytes for each encoding, mark and terminator, and the
// round trip through loading a file and saving its lines back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "encoding/encoder.h"
#include "merge/save_text.h"
#include "text/text_document.h"

namespace {

using sidelane::merge::encode_lines;
using sidelane::merge::save_format;
using Strings = std::vector<std::string>;

std::vector<std::string_view> views(const Strings& lines) { return {lines.begin(), lines.end()}; }

std::string bytes(std::initializer_list<unsigned char> values) { return std::string(values.begin(), values.end()); }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(EncodeLines, BytesForEachFormat) {
  struct Case {
    const char* name;
    Strings lines;
    std::string encoding;
    bool had_bom;
    std::string eol;
    std::string expected;
  };
  const Case cases[] = {
      {"LF", {"a", "b"}, "UTF-8", false, "LF", "a\nb\n"},
      {"CRLF", {"a", "b"}, "UTF-8", false, "CRLF", "a\r\nb\r\n"},
      {"CR is saved with LF", {"a", "b"}, "UTF-8", false, "CR", "a\nb\n"},
      {"MIXED is saved with LF", {"a"}, "UTF-8", false, "MIXED", "a\n"},
      {"an unknown style is saved with LF", {"a"}, "UTF-8", false, "crlf", "a\n"},
      {"no lines", {}, "UTF-8", false, "LF", ""},
      {"no lines, with a mark", {}, "UTF-16BE", true, "LF", bytes({0xFE, 0xFF})},
      {"an empty line still ends", {""}, "UTF-8", false, "CRLF", "\r\n"},
      {"UTF-8 BOM with the flag", {"a"}, "UTF-8 BOM", true, "LF", "\xEF\xBB\xBF" "a\n"},
      {"UTF-8 BOM without the flag", {"a"}, "UTF-8 BOM", false, "LF", "a\n"},
      {"an unknown label is UTF-8", {"é"}, "latin1", true, "LF", "\xEF\xBB\xBF\xC3\xA9\n"},
      {"labels match exactly", {"A"}, "utf-16le", false, "LF", "A\n"},
      {"UTF-16LE with a mark", {"A"}, "UTF-16LE", true, "LF", bytes({0xFF, 0xFE, 0x41, 0x00, 0x0A, 0x00})},
      {"UTF-16BE without a mark", {"A"}, "UTF-16BE", false, "LF", bytes({0x00, 0x41, 0x00, 0x0A})},
      {"UTF-16 surrogate pair", {"😀"}, "UTF-16BE", false, "CRLF",
       bytes({0xD8, 0x3D, 0xDE, 0x00, 0x00, 0x0D, 0x00, 0x0A})},
      {"GBK", {"中文"}, "GBK", false, "LF", "\xD6\xD0\xCE\xC4\n"},
      {"GBK writes no mark", {"a"}, "GBK", true, "LF", "a\n"},
      {"GBK writes a character it lacks as a reference", {"中😀a"}, "GBK", false, "LF", "\xD6\xD0&#128512;a\n"},
      // A break inside a line is the caller's text and is kept as given.
      {"a line holding CR and LF", {"a\r\nb", "c\rd"}, "UTF-8", false, "LF", "a\r\nb\nc\rd\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode_lines(views(c.lines), save_format(c.encoding, c.had_bom, c.eol)), c.expected);
  }
}

// The text is encoded in pieces; characters of every width around the piece
// boundaries must come out exactly as encoding the whole text at once.
TEST(EncodeLines, PiecesMatchEncodingTheWholeText) {
  Strings lines;
  std::string joined;
  const std::string samples[] = {"a", "中文", "😀 x", "é", "€", ""};
  for (int i = 0; i < 400'000; ++i) {
    lines.push_back(samples[i % 6] + std::to_string(i));
    joined += lines.back() + "\r\n";
  }
  ASSERT_GT(joined.size(), 3u << 20);
  EXPECT_TRUE(encode_lines(views(lines), save_format("UTF-16LE", false, "CRLF")) ==
              sidelane::encoding::encode_utf16(joined, false));
  EXPECT_TRUE(encode_lines(views(lines), save_format("GBK", false, "CRLF")) == sidelane::encoding::encode_gbk(joined));
  EXPECT_TRUE(encode_lines(views(lines), save_format("UTF-8", false, "CRLF")) == joined);
}

// Loading a file and saving its lines with the encoding, mark and line
// ending it was reported with gives back the same bytes, for every
// encoding, as long as the file ended with a terminator and used one style.
TEST(SaveLines, ReloadedFileSavesBackIdentically) {
  const std::string utf16le_text = bytes({0x2D, 0x4E, 0x87, 0x65, 0x20, 0x00, 0x61, 0x00, 0x0D, 0x00, 0x0A, 0x00,
                                          0x16, 0x7F, 0x01, 0x78, 0x3D, 0xD8, 0x00, 0xDE, 0x0D, 0x00, 0x0A, 0x00});
  const std::string utf16be_text = bytes({0x00, 'l', 0x00, 'i', 0x00, 'n', 0x00, 'e', 0x00, 0x0A, 0x00, 0x0A,
                                          0x00, 'x', 0x00, 0x0A});
  struct Case {
    const char* name;
    std::string file;
    std::string saved;  // the bytes saved back; empty means the same as file
  };
  const Case cases[] = {
      {"UTF-8, LF", "first\n第二\n\nlast\n", ""},
      {"UTF-8, CRLF", "first\r\n😀\r\n", ""},
      {"UTF-8 with a mark", "\xEF\xBB\xBF" "x\ny\n", ""},
      {"UTF-16LE with a mark, CRLF", bytes({0xFF, 0xFE}) + utf16le_text, ""},
      {"UTF-16LE without a mark", bytes({'a', 0x00, 'b', 0x00, 'c', 0x00, 0x0A, 0x00, 'd', 0x00, 0x0A, 0x00}), ""},
      {"UTF-16BE with a mark, LF", bytes({0xFE, 0xFF}) + utf16be_text, ""},
      {"GBK, LF", "\xB5\xDA\xD2\xBB\xD0\xD0 one\n\xB5\xDA\xB6\xFE\xD0\xD0 two\n\xD6\xD0\xCE\xC4\n", ""},
      {"GBK, CRLF", "\xB5\xDA\xD2\xBB\xD0\xD0\r\n\xB1\xE0\xC2\xEB\r\n\xD6\xD0\xCE\xC4\r\n", ""},
      {"an empty file", "", ""},
      // Outside the guarantee: lone CR is saved as LF, and a last line
      // without a terminator gains one.
      {"CR comes back as LF", "a\rb\r", "a\nb\n"},
      {"a missing last terminator is added", "a\nb", "a\nb\n"},
  };
  sidelane::test_support::TempDir dir;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("file" + std::to_string(n++) + ".txt", c.file);
    auto doc = sidelane::text::load_text_document(path);
    ASSERT_TRUE(doc.has_value()) << doc.error();
    auto saved = sidelane::merge::save_lines(path, doc->lines.views(), doc->info.encoding, doc->info.had_bom, doc->info.eol);
    ASSERT_TRUE(saved.has_value()) << saved.error();
    EXPECT_EQ(read_file(path), c.saved.empty() ? c.file : c.saved)
        << doc->info.encoding << " " << doc->info.had_bom << " " << doc->info.eol;
  }
}

}  // namespace
