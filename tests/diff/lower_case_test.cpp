#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "diff/detail/lower_case_tables.h"
#include "diff/detail/unicode_text.h"
#include "encoding/utf8.h"

#ifdef SIDELANE_TEST_WITH_ICU
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>
#endif

namespace sidelane::diff::detail {
namespace {

constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

std::string lowered(std::string text) {
  lower_case(text);
  return text;
}

std::string utf8(char32_t c) {
  char buffer[encoding::MAX_UTF8_BYTES];
  return {buffer, encoding::write_utf8(buffer, c)};
}

// Where a capital sigma ends a word: after a cased letter, with no cased
// letter after it, case-ignorable characters (apostrophe, combining marks)
// skipped on both sides, the text's ends and ill-formed bytes ending a side.
TEST(LowerCase, FinalSigmaDependsOnTheLettersAroundIt) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"alone", "Σ", "σ"},
      {"ending a word", "ΟΔΟΣ", "οδος"},
      {"inside a word", "ΟΣΟ", "οσο"},
      {"starting a word", "ΣΟ", "σο"},
      {"before a space and a word", "ΑΣ Β", "ας β"},
      {"an apostrophe after it is skipped", "ΑΣ'Β", "ασ'β"},
      {"a combining mark before it is skipped", "Α\u0301Σ", "α\u0301ς"},
      {"only case-ignorables before it", "'Σ", "'σ"},
      {"a digit is neither cased nor ignorable", "Α1Σ", "α1σ"},
      {"ill-formed bytes after it end the word", "ΑΣ\xFF" "Β", "ας\xFF" "β"},
      {"ill-formed bytes before it end the search", "Α\xCE" "Σ", "α\xCE" "σ"},
      {"two in a row", "ΑΣΣ", "ασς"},
  };
  for (const Case& c : cases) EXPECT_EQ(lowered(c.text), c.expected) << c.name;
}

#ifdef SIDELANE_TEST_WITH_ICU

std::string icu_lowered(const std::string& text) {
  std::string out;
  icu::StringByteSink<std::string> sink(&out);
  UErrorCode status = U_ZERO_ERROR;
  icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<int32_t>(text.size())), sink, nullptr,
                            status);
  EXPECT_TRUE(U_SUCCESS(status)) << u_errorName(status);
  return out;
}

std::string shown(const std::string& text) {
  std::string out;
  for (unsigned char b : text) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "<%02X>", b);
    out += b < 0x80 && b >= 0x20 ? std::string(1, static_cast<char>(b)) : std::string(hex);
  }
  return out;
}

// The same data on both sides, or the comparison below proves nothing.
TEST(LowerCaseMatchesIcu, TablesComeFromIcusUnicodeVersion) {
  EXPECT_TRUE(std::string_view(lower_case_tables::UNICODE_VERSION).starts_with(U_UNICODE_VERSION "."))
      << "tables from Unicode " << lower_case_tables::UNICODE_VERSION << ", ICU has " << U_UNICODE_VERSION;
}

// Stops at the first few differences, so that a broken table does not print a million lines.
class Differences {
 public:
  void check(const std::string& text) {
    const std::string ours = lowered(text);
    const std::string theirs = icu_lowered(text);
    if (ours != theirs && ++m_count <= 10)
      ADD_FAILURE() << shown(text) << " lowers to " << shown(ours) << ", ICU gives " << shown(theirs);
  }
  ~Differences() { EXPECT_EQ(m_count, 0) << "texts lowered unlike ICU"; }

 private:
  int m_count = 0;
};

void for_each_scalar_value(auto visit) {
  for (char32_t c = 0; c <= MAX_CODE_POINT; ++c) {
    if (c == 0xD800) c = 0xE000;
    visit(c);
  }
}

TEST(LowerCaseMatchesIcu, EveryScalarValueAlone) {
  Differences differences;
  for_each_scalar_value([&](char32_t c) { differences.check(utf8(c)); });
}

// Every character before and after a capital sigma, with a cased letter
// beyond it or not: the Final_Sigma context reads the Cased and
// Case_Ignorable properties of each.
TEST(LowerCaseMatchesIcu, EveryScalarValueAroundCapitalSigma) {
  Differences differences;
  for_each_scalar_value([&](char32_t c) {
    const std::string x = utf8(c);
    for (const std::string& text : {x + "Σ", "A" + x + "Σ", "AΣ" + x, "AΣ" + x + "b"}) differences.check(text);
  });
}

// Random texts of characters that case mapping treats specially, ordinary
// ones and ill-formed bytes, in any order.
TEST(LowerCaseMatchesIcu, RandomTexts) {
  const std::vector<std::string> pieces = {
      "A", "z", " ", "'", ".", "1", "Σ", "σ", "ς", "Α", "İ", "I", "ß", "ẞ", "\u0301", "\u0345", "\u00AD",
      "\u2019", "ǅ", "Ǆ", "ﬀ", "Ω", "K", "Å", "Ⅻ", "Ⓐ", "𐐀", "Ꭰ", "ꭰ", "漢", "Ａ", "\xFF", "\xC3", "\xE2\x82",
      "\xED\xA0\x80", "\xF0\x9F", "\x80", "\xCE",
  };
  std::mt19937 random(20261215);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size());  // one past: a random scalar value
  std::uniform_int_distribution<std::uint32_t> scalar(0x80, MAX_CODE_POINT);
  std::uniform_int_distribution<int> length(1, 12);
  Differences differences;
  for (int round = 0; round < 200'000; ++round) {
    std::string text;
    for (int n = length(random); n > 0; --n) {
      const std::size_t k = piece(random);
      if (k < pieces.size()) {
        text += pieces[k];
      } else if (const char32_t c = scalar(random); c < 0xD800 || c > 0xDFFF) {
        text += utf8(c);
      }
    }
    differences.check(text);
  }
}

#else

TEST(LowerCaseMatchesIcu, SkippedWithoutIcu) {
  GTEST_SKIP() << "ICU, the reference for the lower-casing tables, has no build for this platform; "
                  "the Linux build runs the comparison over all of Unicode";
}

#endif

}  // namespace
}  // namespace sidelane::diff::detail
