// Which rule decides a file's encoding, and what detection hands the
// decoder so that the bytes are not scanned again.
#include "encoding/detect.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_helpers.h"

namespace sidelane::encoding {
namespace {

using namespace std::string_literals;
using testing_helpers::utf16_bytes;

TEST(DetectEncoding, NamesTheRuleThatDecided) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string_view label;
    DetectedBy reason;
    std::size_t mark_size;
    std::optional<std::size_t> utf8_replacements;  // set only where the UTF-8 scan ran
  };
  const Case cases[] = {
      {"UTF-8 mark: the rest is left to the decoder", "\xEF\xBB\xBF" "a\xFF", LABEL_UTF8_BOM, DetectedBy::Mark, 3,
       std::nullopt},
      {"UTF-16LE mark", "\xFF\xFE" "A\0"s, LABEL_UTF16LE, DetectedBy::Mark, 2, std::nullopt},
      {"UTF-16BE mark", "\xFE\xFF" "\0A"s, LABEL_UTF16BE, DetectedBy::Mark, 2, std::nullopt},
      // Zero bytes are well-formed UTF-8 too: the UTF-16 rule must come first.
      {"Latin UTF-16LE without a mark", utf16_bytes(u"plain text, no mark", false), LABEL_UTF16LE,
       DetectedBy::Utf16Pattern, 0, std::nullopt},
      {"well-formed UTF-8", "你好\uFFFD", LABEL_UTF8, DetectedBy::WellFormedUtf8, 0, 1},
      {"empty", "", LABEL_UTF8, DetectedBy::WellFormedUtf8, 0, 0},
      {"odd length, not UTF-8", "\xC4\xE3!", LABEL_GBK, DetectedBy::OddLength, 0, std::nullopt},
      {"even length, not UTF-8: GBK scores best", "\xC4\xE3", LABEL_GBK, DetectedBy::Scores, 0, std::nullopt},
      {"even length, not UTF-8: UTF-16BE scores best", utf16_bytes(u"ＡＢＣ", true), LABEL_UTF16BE,
       DetectedBy::Scores, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Detection found = detect_encoding(c.bytes);
    EXPECT_EQ(found.label, c.label);
    EXPECT_EQ(found.reason, c.reason);
    EXPECT_EQ(found.mark_size, c.mark_size);
    EXPECT_EQ(found.utf8_replacements, c.utf8_replacements);
    // The candidates' scores are kept exactly when they decided.
    EXPECT_EQ(found.scores.size(), c.reason == DetectedBy::Scores ? 3u : 0u);
  }
}

}  // namespace
}  // namespace sidelane::encoding
