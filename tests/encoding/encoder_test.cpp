/*
 * Checks the GBK and UTF-16 encoders against fixed cases and, for GBK, against exhaustive sweeps
 * through the matching decoder. Characters GBK cannot hold come out as decimal references such as
 * &#128512;. Each sweep collects its failures into one vector, so a single assertion reports the
 * count and the first failure. UTF-16 rows are checked in both byte orders and, where the input is
 * well-formed, decoded back.
 */
#include "encoding/encoder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "encoding/encoding.h"
#include "test_helpers.h"

namespace sidelane::encoding {
namespace {

using testing_helpers::bytes_from_hex;
using testing_helpers::utf16_bytes;
using testing_helpers::utf8_from;

// Returns only the decoded text, so results compare directly with UTF-8 strings; the replacement
// count is dropped.
std::string decode_gbk(std::string_view bytes) { return decode_with(Encoding::Gbk, bytes, LABEL_GBK, false).text; }

// The name goes to SCOPED_TRACE so a failing row can be identified; text is UTF-8 input and bytes
// is the exact expected output.
struct EncodeCase {
  const char* name;
  std::string text;
  std::string bytes;
};

// The last row shows that malformed input is not copied through: the 0xFF byte becomes U+FFFD,
// which needs the reference &#65533; because GBK has no form for it.
TEST(EncodeGbk, WritesReferencesForWhatGbkCannotHold) {
  const std::vector<EncodeCase> cases = {
      {"empty", "", ""},
      {"ASCII and Chinese", "a你好", "a" + bytes_from_hex("C4 E3 BA C3")},
      {"euro sign as the single byte", "€", "\x80"},
      {"emoji between letters", "a😀b", "a&#128512;b"},
      {"U+E5E5 has no encoding", "\uE5E5", "&#58853;"},
      {"malformed UTF-8 reads as U+FFFD, which GBK lacks", "x\xFFy", "x&#65533;y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode_gbk(c.text), c.bytes);
  }
}

TEST(EncodeGbk, ChineseTextRoundTrips) {
  const std::string text = "差异比较：左侧文件与右侧文件不同。价格 €5，温度 30℃！\n第二行《标题》——结束";
  // Mixes full-width punctuation, the euro sign and ℃ with CJK and a newline; decoding the
  // encoding must give back the input byte for byte.
  EXPECT_EQ(decode_gbk(encode_gbk(text)), text);
}

// Every two-byte sequence decodes to one character that encodes back to
// the same bytes, except where GBK has a preferred form for that character.
TEST(EncodeGbk, EveryTwoByteSequenceRoundTrips) {
  const std::map<std::string, std::string> preferred = {
      {"\xA2\xE3", "\x80"},      // the euro sign: GBK writes its single byte
      {"\xA3\xA0", "\xA1\xA1"},  // U+3000 appears twice: the first pointer is used
  };
  std::vector<std::string> failures;
  // Lead bytes 0x81–0xFE and trail bytes 0x40–0xFE without 0x7F give 126 × 190 = 23940 pairs.
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
      const DecodedText decoded = decode_with(Encoding::Gbk, bytes, LABEL_GBK, false);
      const auto special = preferred.find(bytes);
      const std::string expected = special == preferred.end() ? bytes : special->second;
      // A pair with no mapping decodes with a replacement character, so it fails here just like a
      // pair that encodes back to other bytes.
      if (decoded.replacement_chars != 0 || encode_gbk(decoded.text) != expected) {
        failures.push_back(testing::PrintToString(bytes));
      }
    }
  }
  // The message is streamed only when the check fails, so front() is reached only when failures
  // has an entry.
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first: " << failures.front();
}

// Every BMP character the encoder can write decodes back to itself, except
// the private-use characters whose positions GB18030-2022 reassigned: those
// must land on the characters that replaced them.
TEST(EncodeGbk, EveryEncodableBmpCharacterDecodesBack) {
  const std::map<char32_t, char32_t> reassigned = {
      {0xE78D, 0xFE10}, {0xE78E, 0xFE12}, {0xE78F, 0xFE11}, {0xE790, 0xFE13}, {0xE791, 0xFE14}, {0xE792, 0xFE15},
      {0xE793, 0xFE16}, {0xE794, 0xFE17}, {0xE795, 0xFE18}, {0xE796, 0xFE19}, {0xE81E, 0x9FB4}, {0xE826, 0x9FB5},
      {0xE82B, 0x9FB6}, {0xE82C, 0x9FB7}, {0xE832, 0x9FB8}, {0xE843, 0x9FB9}, {0xE854, 0x9FBA}, {0xE864, 0x9FBB},
  };
  std::vector<char32_t> failures;
  // Starts at 0x80 because ASCII is written as itself; surrogates are skipped next because they
  // are not characters on their own.
  for (char32_t c = 0x80; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string encoded = encode_gbk(utf8_from({c}));
    if (encoded.starts_with("&#")) continue;  // not in GBK
    const auto moved = reassigned.find(c);
    // A reassigned character must decode to its replacement, for example U+E78D must come back as
    // U+FE10.
    const char32_t expected = moved == reassigned.end() ? c : moved->second;
    if (decode_gbk(encoded) != utf8_from({expected})) failures.push_back(c);
  }
  EXPECT_TRUE(failures.empty()) << failures.size() << " failures, first U+" << std::hex
                                << static_cast<unsigned>(failures.front());
}

// round_trips is false where the input is malformed, since decoding the bytes then gives U+FFFD
// rather than the original text.
struct Utf16Case {
  const char* name;
  std::string text;
  std::string little_endian;
  std::string big_endian;
  bool round_trips;
};

TEST(EncodeUtf16, WritesCodeUnitsInEitherOrder) {
  const std::vector<Utf16Case> cases = {
      {"empty", "", "", "", true},
      {"ASCII and an emoji as a surrogate pair", "A😀", bytes_from_hex("41 00 3D D8 00 DE"),
       bytes_from_hex("00 41 D8 3D DE 00"), true},
      {"Latin and CJK", "é中", bytes_from_hex("E9 00 2D 4E"), bytes_from_hex("00 E9 4E 2D"), true},
      {"last code point", "\U0010FFFF", bytes_from_hex("FF DB FF DF"), bytes_from_hex("DB FF DF FF"), true},
      {"malformed UTF-8 becomes U+FFFD", "\xFF", bytes_from_hex("FD FF"), bytes_from_hex("FF FD"), false},
      {"sentence with an emoji", "Hello 😀 世界\n", utf16_bytes(u"Hello 😀 世界\n", false),
       utf16_bytes(u"Hello 😀 世界\n", true), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encode_utf16(c.text, false), c.little_endian);
    EXPECT_EQ(encode_utf16(c.text, true), c.big_endian);
    if (c.round_trips) {
      EXPECT_EQ(decode_with(Encoding::Utf16Le, c.little_endian, LABEL_UTF16LE, false).text, c.text);
      EXPECT_EQ(decode_with(Encoding::Utf16Be, c.big_endian, LABEL_UTF16BE, false).text, c.text);
    }
  }
}

}  // namespace
}  // namespace sidelane::encoding
