/*
 * Tests how detect_and_decode picks a label and decodes. It chooses by byte-order mark, by UTF-8
 * validity, by the share of zero bytes at even or odd offsets, and by a GBK-versus-UTF-16 score,
 * then returns the text, label, BOM flag and replacement count. Table rows pin each boundary and
 * tie. Sweeps cover several scripts and every offset of the 8-byte ASCII fast paths. decode_with
 * is checked on inputs whose output outgrows the first buffer, and a fixture toggles
 * SIDELANE_ENC_DEBUG to compare the debug lines captured from stdout.
 */
#include "encoding/encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_helpers.h"

namespace sidelane::encoding {
namespace {

using namespace std::string_literals;
using testing_helpers::bytes_from_hex;
using testing_helpers::repeat;
using testing_helpers::utf16_bytes;
using testing_helpers::utf8_from;

// "今天天气很好，我们一起去公园散步吧！" in GBK: 36 bytes, no zero byte, not UTF-8.
const std::string GBK_SENTENCE = bytes_from_hex(
    "BD F1 CC EC CC EC C6 F8 BA DC BA C3 A3 AC CE D2 C3 C7 D2 BB C6 F0 C8 A5 B9 AB D4 B0 C9 A2 B2 BD B0 C9 A3 A1");
// 18 characters from 36 bytes; the debug test's read=36 and text_chars=18 rest on these counts.
const std::string GBK_SENTENCE_TEXT = "今天天气很好，我们一起去公园散步吧！";

// 45 ASCII characters: 90 bytes in UTF-16, so the zero count runs over
// whole 8-byte words and a tail.
constexpr std::u16string_view ASCII_SENTENCE = u"The quick brown fox jumps over the lazy dog!!";
// Latin and CJK mixed: most units still have a zero high byte.
constexpr std::u16string_view MIXED_SENTENCE = u"Grüße aus Köln – 東京";
// Full-width letters: no zero byte at all, so only the scoring finds UTF-16.
constexpr std::u16string_view FULL_WIDTH = u"ＡＢＣ";

// The expected result of detect_and_decode for one input: the label, the UTF-8 text, whether a BOM
// was found, and the number of U+FFFD in the text.
struct DetectionCase {
  const char* name;
  std::string bytes;
  std::string_view label;
  std::string text;
  bool had_bom;
  std::size_t replacement_chars;
};

TEST(DetectAndDecode, ChoosesEncodingAndDecodes) {
  // In the 40% and 60% rows the ten bytes have five even offsets. Offsets 0, 2 and 4 are zero in
  // the second row (3 of 5), but only 0 and 2 in the first (2 of 5). Read big-endian, the 60%
  // input gives A, B and D, then the units 0x4546 and 0x4748. In the UTF-16LE 中文 row, bytes 2D 4E
  // read as ASCII "-N" and bytes 87 65 read as one GBK character.
  const std::vector<DetectionCase> cases = {
      {"empty buffer", "", LABEL_UTF8, "", false, 0},
      {"UTF-8 BOM alone", "\xEF\xBB\xBF", LABEL_UTF8_BOM, "", true, 0},
      {"UTF-16LE BOM alone", "\xFF\xFE", LABEL_UTF16LE, "", true, 0},
      {"UTF-16BE BOM alone", "\xFE\xFF", LABEL_UTF16BE, "", true, 0},
      {"UTF-8 BOM, malformed rest is still replaced", "\xEF\xBB\xBF" "a\xFF", LABEL_UTF8_BOM, "a\uFFFD", true, 1},
      {"UTF-16LE BOM", "\xFF\xFE" "A\0"s, LABEL_UTF16LE, "A", true, 0},
      {"UTF-16BE BOM", "\xFE\xFF" "\0A"s, LABEL_UTF16BE, "A", true, 0},
      {"ASCII", "hello, world\n", LABEL_UTF8, "hello, world\n", false, 0},
      {"UTF-8 Chinese", "你好，世界", LABEL_UTF8, "你好，世界", false, 0},
      {"valid UTF-8 with its own U+FFFD counts them", "a\uFFFDb\uFFFD", LABEL_UTF8, "a\uFFFDb\uFFFD", false, 2},
      {"ASCII in UTF-16LE without BOM", utf16_bytes(ASCII_SENTENCE, false), LABEL_UTF16LE,
       "The quick brown fox jumps over the lazy dog!!", false, 0},
      {"ASCII in UTF-16BE without BOM", utf16_bytes(ASCII_SENTENCE, true), LABEL_UTF16BE,
       "The quick brown fox jumps over the lazy dog!!", false, 0},
      {"mixed Latin/CJK in UTF-16LE without BOM", utf16_bytes(MIXED_SENTENCE, false), LABEL_UTF16LE,
       "Grüße aus Köln – 東京", false, 0},
      {"mixed Latin/CJK in UTF-16BE without BOM", utf16_bytes(MIXED_SENTENCE, true), LABEL_UTF16BE,
       "Grüße aus Köln – 東京", false, 0},
      {"full-width in UTF-16LE, no zeros: scoring", utf16_bytes(FULL_WIDTH, false), LABEL_UTF16LE, "ＡＢＣ", false, 0},
      {"full-width in UTF-16BE, no zeros: scoring", utf16_bytes(FULL_WIDTH, true), LABEL_UTF16BE, "ＡＢＣ", false, 0},
      {"GBK sentence: GBK wins the tie with UTF-16", GBK_SENTENCE, LABEL_GBK, GBK_SENTENCE_TEXT, false, 0},
      {"Chinese in UTF-16LE without BOM scores the same as GBK: GBK wins", utf16_bytes(u"中文", false), LABEL_GBK,
       "-N噀", false, 0},
      {"two-byte GBK character: zero test skipped, scoring", "\xC4\xE3", LABEL_GBK, "你", false, 0},
      {"odd length, not UTF-8: GBK even with UTF-16-like zeros", "A\0B\0\xFF"s, LABEL_GBK, "A\0B\0\uFFFD"s, false,
       1},
      {"two bytes with a zero: too short for the zero test", "A\0"s, LABEL_UTF8, "A\0"s, false, 0},
      {"exactly 40% even zeros is not enough", "\0A\0BCDEFGH"s, LABEL_UTF8, "\0A\0BCDEFGH"s, false, 0},
      {"60% even zeros is UTF-16BE", "\0A\0B\0DEFGH"s, LABEL_UTF16BE, "ABD\u4546\u4748", false, 0},
      {"zeros on both sides: even offsets are checked first", "\0\0\0\0"s, LABEL_UTF16BE, "\0\0"s, false, 0},
      {"UTF-16 scores tie: little-endian wins", "\xFF\xFF\xFF\xFF", LABEL_UTF16LE, "\uFFFF\uFFFF", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The buffer-reusing form must decide and decode exactly as the other.
    for (const DecodedText& decoded : {detect_and_decode(c.bytes), detect_and_decode(std::string(c.bytes))}) {
      EXPECT_EQ(decoded.encoding, c.label);
      EXPECT_EQ(decoded.text, c.text);
      EXPECT_EQ(decoded.had_bom, c.had_bom);
      EXPECT_EQ(decoded.replacement_chars, c.replacement_chars);
    }
  }
}

// Concatenates n copies of line; n of zero gives an empty string.
std::u16string times(std::u16string_view line, std::size_t n) {
  std::u16string text;
  for (std::size_t i = 0; i < n; ++i) text += line;
  return text;
}

// UTF-8 of BMP text, for the expected decodings.
std::string utf8_of(std::u16string_view text) {
  // Widens each UTF-16 unit to a code point, which is correct only for BMP text: a surrogate pair
  // would become two separate code points.
  return utf8_from(std::vector<char32_t>(text.begin(), text.end()));
}

// UTF-16 text without a mark in scripts whose units hold few zero bytes (far
// fewer than Latin text's), and text in UTF-8 or GBK that must stay so.
TEST(DetectAndDecode, Utf16WithoutMarkInEveryScript) {
  const std::u16string cyrillic = times(u"Съешь же ещё этих мягких французских булок, да выпей чаю.\n", 3);
  const std::u16string cjk = times(u"天地玄黄，宇宙洪荒。日月盈昃，辰宿列张。\r\n", 3);
  const std::u16string chinese = times(u"一行一行地对比两个文件，找出改动的地方。最后保存合并结果。\n", 2);
  const std::u16string kana = times(u"いろはにほへと　ちりぬるを\n", 3);
  const std::u16string greek = times(u"Ξεσκεπάζω την ψυχοφθόρα βδελυγμία.\n", 2);
  const std::u16string mixed = times(u"Привет,世界！Отчёт：对比结果—три处改动。\n", 3);
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view label;
    std::string text;
  };
  std::vector<Case> cases;
  // Each script yields a little-endian and a big-endian case with the same expected UTF-8 text.
  const std::pair<const char*, std::u16string> scripts[] = {{"Cyrillic", cyrillic}, {"CJK", cjk}, {"Chinese", chinese},
                                                             {"kana", kana},         {"Greek", greek}, {"mixed", mixed}};
  for (const auto& [name, text] : scripts) {
    cases.push_back({name, utf16_bytes(text, false), LABEL_UTF16LE, utf8_of(text)});
    cases.push_back({name, utf16_bytes(text, true), LABEL_UTF16BE, utf8_of(text)});
  }
  // Two zero bytes in about a hundred are far below the share that marks UTF-16, so the line stays
  // UTF-8 and decodes unchanged, zeros included.
  const std::string utf8_with_zeros =
      "Stray zeros in a log line\0 do not make it UTF-16, not even two of them\0 in a long line of text.\n"s;
  cases.push_back({"UTF-8 with two stray zeros", utf8_with_zeros, LABEL_UTF8, utf8_with_zeros});
  cases.push_back({"UTF-8 Cyrillic", utf8_of(cyrillic), LABEL_UTF8, utf8_of(cyrillic)});
  // Two GBK sentences with CRLF make 76 bytes, with ASCII line ends between the two-byte
  // characters.
  const std::string gbk_lines = GBK_SENTENCE + "\r\n" + GBK_SENTENCE + "\r\n";
  const std::string gbk_text = GBK_SENTENCE_TEXT + "\r\n" + GBK_SENTENCE_TEXT + "\r\n";
  cases.push_back({"GBK lines", gbk_lines, LABEL_GBK, gbk_text});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedText decoded = detect_and_decode(c.bytes);
    EXPECT_EQ(decoded.encoding, c.label);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.replacement_chars, 0u);
    // The loader's UTF-8 shortcut must agree.
    EXPECT_EQ(view_as_utf8(c.bytes).has_value(), c.label == LABEL_UTF8);
  }
}

// The ASCII fast paths read 8 bytes at a time; a non-ASCII byte must be
// seen wherever it falls relative to those words.
TEST(DetectAndDecode, NonAsciiByteAtEveryOffsetOfAnAsciiRun) {
  constexpr std::size_t RUN = 21;  // odd, so invalid input is always GBK
  // k runs over all 21 positions: two whole 8-byte words, the 5-byte tail and both word
  // boundaries.
  for (std::size_t k = 0; k < RUN; ++k) {
    SCOPED_TRACE(k);
    std::string invalid(RUN, 'a');
    invalid[k] = '\xFF';
    EXPECT_EQ(detect_and_decode(invalid).encoding, LABEL_GBK);
    std::string replaced(RUN, 'a');
    // U+FFFD is three bytes in UTF-8, so the expected text is 23 bytes for a 21-byte input.
    replaced.replace(k, 1, "\uFFFD");
    EXPECT_EQ(decode_with(Encoding::Utf8, invalid, LABEL_UTF8, false).text, replaced);

    std::string valid(RUN, 'a');
    // é is two UTF-8 bytes, which makes the valid input 22 bytes; it must be detected as UTF-8 and
    // returned unchanged.
    valid.replace(k, 1, "é");
    const DecodedText decoded = detect_and_decode(valid);
    EXPECT_EQ(decoded.encoding, LABEL_UTF8);
    EXPECT_EQ(decoded.text, valid);
  }
}

struct CompleteDecodeCase {
  const char* name;
  Encoding encoding;
  std::string bytes;
  std::string text;
  std::size_t replacement_chars;
};

// Malformed bytes and single-byte euro signs need three output bytes each,
// more than the buffer first set aside; none of the input may be lost.
TEST(DecodeWith, DecodesAllOfInputThatOutgrowsTheFirstBuffer) {
  // 10000 bytes of 0xFF expand to 30000 bytes of U+FFFD, and 10000 bytes of 0x80 give 30000 bytes
  // of euro signs with no replacement. Each 00 DC pair is the little-endian unit 0xDC00, a low
  // surrogate with no high one before it, so 10000 bytes give 5000 replacements.
  const std::vector<CompleteDecodeCase> cases = {
      {"UTF-8, all 0xFF", Encoding::Utf8, repeat("\xFF", 10000), repeat("\uFFFD", 10000), 10000},
      {"UTF-8, text around the malformed block survives", Encoding::Utf8,
       repeat("a", 100) + repeat("\xFF", 10000) + "z", repeat("a", 100) + repeat("\uFFFD", 10000) + "z", 10000},
      {"GBK, all 0xFF", Encoding::Gbk, repeat("\xFF", 10000), repeat("\uFFFD", 10000), 10000},
      {"GBK, all 0x80 (valid: euro signs)", Encoding::Gbk, repeat("\x80", 10000), repeat("€", 10000), 0},
      {"UTF-16LE, lone low surrogates", Encoding::Utf16Le, repeat("\x00\xDC"s, 5000), repeat("\uFFFD", 5000), 5000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodedText decoded = decode_with(c.encoding, c.bytes, "label", false);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.replacement_chars, c.replacement_chars);
  }
}

// Sets SIDELANE_ENC_DEBUG for one test and puts the previous state back.
class DebugLine : public testing::Test {
 protected:
  static constexpr const char* VARIABLE = "SIDELANE_ENC_DEBUG";

  // Records the value only if the variable is set, so a nullopt m_saved tells TearDown to unset it
  // again.
  void SetUp() override {
    if (const char* value = std::getenv(VARIABLE)) m_saved = value;
  }
  void TearDown() override {
    if (m_saved) {
      setenv(VARIABLE, m_saved->c_str(), 1);
    } else {
      unsetenv(VARIABLE);
    }
  }

  // nullopt unsets the variable; any string, the empty one included, sets it and overwrites the
  // old value.
  static void set_variable(const std::optional<std::string>& value) {
    if (value) {
      setenv(VARIABLE, value->c_str(), 1);
    } else {
      unsetenv(VARIABLE);
    }
  }

  // Captures stdout around one detection and discards the decoded result, since only the debug
  // lines are compared.
  static std::string stdout_of_detection(std::string_view bytes) {
    testing::internal::CaptureStdout();
    static_cast<void>(detect_and_decode(bytes));
    return testing::internal::GetCapturedStdout();
  }

 private:
  std::optional<std::string> m_saved;
};

struct DebugCase {
  const char* name;
  std::optional<std::string> variable;  // nullopt: unset
  std::string bytes;
  std::string output;
};

TEST_F(DebugLine, WritesOneLinePerDecode) {
  // A line appears for each decode that detection runs. An odd-length input yields only the GBK
  // line, while an even-length one also tries both UTF-16 orders. In the BOM row, nine bytes minus
  // the three-byte mark give read=6, and é counts once, so text_chars=5. For 10000 bytes of 0xFF,
  // GBK gives 10000 characters and each UTF-16 order gives 5000 units.
  const std::vector<DebugCase> cases = {
      {"unset: nothing", std::nullopt, "hello", ""},
      {"empty value counts as set", "", "hello", "ENCDBG UTF-8 result=InputEmpty read=5 text_chars=5\n"},
      {"value that is not UTF-8 counts as unset", "\xFF", "hello", ""},
      {"UTF-8 with BOM: read excludes the BOM, characters not bytes", "1", "\xEF\xBB\xBFh\xC3\xA9llo",
       "ENCDBG UTF-8 BOM result=InputEmpty read=6 text_chars=5\n"},
      {"odd-length GBK: one line", "1", "\xC4\xE3!", "ENCDBG GBK result=InputEmpty read=3 text_chars=2\n"},
      {"even-length GBK: scoring writes three lines in order", "1", "\xC4\xE3" "AB",
       "ENCDBG GBK result=InputEmpty read=4 text_chars=3\n"
       "ENCDBG UTF-16LE result=InputEmpty read=4 text_chars=2\n"
       "ENCDBG UTF-16BE result=InputEmpty read=4 text_chars=2\n"},
      {"heavily malformed input is read to the end", "1", repeat("\xFF", 10000),
       "ENCDBG GBK result=InputEmpty read=10000 text_chars=10000\n"
       "ENCDBG UTF-16LE result=InputEmpty read=10000 text_chars=5000\n"
       "ENCDBG UTF-16BE result=InputEmpty read=10000 text_chars=5000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The variable changes with each row and is restored only by TearDown, after the loop.
    set_variable(c.variable);
    EXPECT_EQ(stdout_of_detection(c.bytes), c.output);
  }
}

TEST_F(DebugLine, GbkSentenceOfEvenLengthWritesThreeLabelledLines) {
  set_variable("1");
  // The sentence has an even length, so both UTF-16 orders are decoded after GBK, each giving 36 /
  // 2 = 18 units.
  const std::string output = stdout_of_detection(GBK_SENTENCE);
  EXPECT_EQ(output,
            "ENCDBG GBK result=InputEmpty read=36 text_chars=18\n"
            "ENCDBG UTF-16LE result=InputEmpty read=36 text_chars=18\n"
            "ENCDBG UTF-16BE result=InputEmpty read=36 text_chars=18\n");
}

}  // namespace
}  // namespace sidelane::encoding
