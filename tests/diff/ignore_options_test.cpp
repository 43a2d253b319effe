/*
 * Tests the diff's ignore options. It checks when they count as active and how normalize_line
 * builds a comparison key from one line: case folding, collapsing or removing white space, and
 * replacing regex matches with NORMALIZE_PLACEHOLDER. It checks how prepare_side drops ignored
 * lines and records the file line each kept key came from, and how CompiledRules::compile accepts
 * RE2 patterns or reports the first bad one. In each test, patterns are compiled once into
 * CompiledRules, which is then passed with the same IgnoreOptions to normalize_line, ignores_line
 * or prepare_side. The ICU comparisons run only where SIDELANE_TEST_WITH_ICU is defined.
 */
#include "diff/ignore_options.h"

#include <gtest/gtest.h>
#include <re2/re2.h>
#ifdef SIDELANE_TEST_WITH_ICU
#include <unicode/uchar.h>
#endif

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/utf8.h"

namespace sidelane::diff {
namespace {

using namespace std::string_literals;

// The highest Unicode code point; loops over scalar values stop after it.
constexpr char32_t MAX_CODE_POINT = 0x10FFFF;

// Compiles options that a test expects to be valid. On failure the expectation records RE2's
// message, and an empty default CompiledRules is returned so the test goes on instead of
// dereferencing an empty result.
CompiledRules compiled(const IgnoreOptions& options) {
  auto rules = CompiledRules::compile(options);
  EXPECT_TRUE(rules.has_value()) << rules.error();
  return rules ? std::move(*rules) : CompiledRules{};
}

// Keys with the placeholder written as "<>", so expectations stay readable.
std::string shown(std::string key) {
  // Each search resumes two bytes past a replacement, the length of "<>", so the inserted text is
  // never searched again.
  for (std::size_t at = key.find(NORMALIZE_PLACEHOLDER); at != std::string::npos;
       at = key.find(NORMALIZE_PLACEHOLDER, at + 2)) {
    key.replace(at, NORMALIZE_PLACEHOLDER.size(), "<>");
  }
  return key;
}

// Builds one line's key, compiling the patterns afresh for every call.
std::string key_of(std::string_view line, const IgnoreOptions& options) {
  return normalize_line(line, options, compiled(options));
}

// Options with one normalisation pattern and every other option at its default.
IgnoreOptions normalizing(std::string pattern) {
  IgnoreOptions options;
  options.normalize_patterns.push_back(std::move(pattern));
  return options;
}

// RE2's own message for a pattern, compiled the way the rules compile it.
std::string re2_error(const std::string& pattern) {
  RE2::Options options;
  // Keeps RE2 from logging a bad pattern; only error() is needed, and it is empty for a valid
  // pattern.
  options.set_log_errors(false);
  return RE2(pattern, options).error();
}

void append_utf8(std::string& out, char32_t c) {
  // write_utf8 returns how many bytes it wrote, at most MAX_UTF8_BYTES, and only those bytes are
  // appended.
  char buffer[encoding::MAX_UTF8_BYTES];
  out.append(buffer, encoding::write_utf8(buffer, c));
}

// Calls visit for every Unicode scalar value in ascending order.
template <typename Visit>
void for_each_scalar_value(Visit visit) {
  for (char32_t c = 0; c <= MAX_CODE_POINT; ++c) {
    // Jumping from 0xD800 to 0xE000 skips the 2048 surrogates, which leaves 1,112,064 values.
    // char32_t does not wrap at 0x110000, so the loop ends there.
    if (c == 0xD800) c = 0xE000;  // skip the surrogates
    visit(c);
  }
}

TEST(IgnoreOptions, ActiveWhenAnyFlagOrListIsSet) {
  struct Case {
    const char* name;
    IgnoreOptions options;
    bool active;
  };
  IgnoreOptions both_lists;
  both_lists.ignore_line_patterns = {"^#"};
  both_lists.normalize_patterns = {"\\d+"};
  IgnoreOptions ignore_lines_only;
  // A list holding one empty string is not an empty list, so it makes the options active even
  // though the pattern is empty.
  ignore_lines_only.ignore_line_patterns = {""};
  const Case cases[] = {
      {"defaults", {}, false},
      {"ignore_case", {.ignore_case = true}, true},
      {"ignore_all_whitespace", {.ignore_all_whitespace = true}, true},
      {"ignore_ws_change", {.ignore_ws_change = true}, true},
      {"an empty ignore-line pattern still counts", ignore_lines_only, true},
      {"normalisation list only", normalizing("x"), true},
      {"both lists, no flags", both_lists, true},
  };
  for (const Case& c : cases) EXPECT_EQ(c.options.active(), c.active) << c.name;
}

TEST(NormalizeLine, CaseAndWhiteSpaceKeys) {
  struct Case {
    const char* name;
    IgnoreOptions options;
    std::string line;
    std::string key;
  };
  // Lower-casing may change the length: "İ" grows from two bytes to three as i plus a combining
  // dot above, while ill-formed bytes pass through unchanged.
  const IgnoreOptions ci{.ignore_case = true};
  // Each run of Unicode white space becomes one ASCII space and both ends are trimmed; U+200B is
  // not white space, so it stays.
  const IgnoreOptions ws_change{.ignore_ws_change = true};
  const IgnoreOptions all_ws{.ignore_all_whitespace = true};
  // With both flags set, removal wins: " a  b " becomes "ab", not "a b".
  const IgnoreOptions both_ws{.ignore_all_whitespace = true, .ignore_ws_change = true};
  const Case cases[] = {
      {"no options leave the line as it is", {}, "  A\tB  ", "  A\tB  "},
      {"ASCII", ci, "Hello WORLD 42", "hello world 42"},
      {"Greek with final sigma at each word end", ci, "ΟΔΟΣ ΣΟΦΙΑΣ", "οδος σοφιας"},
      {"Cyrillic", ci, "ПРИВЕТ Мир", "привет мир"},
      {"full-width Latin", ci, "ＡＢＣ", "ａｂｃ"},
      {"one character may become two", ci, "İ", "i\u0307"},
      {"ill-formed bytes survive lower-casing", ci, "A\xFF\xC3 B", "a\xFF\xC3 b"},
      {"two spaces become one", ws_change, "a  b", "a b"},
      {"leading tab is dropped", ws_change, "\tab", "ab"},
      {"a split word stays split", ws_change, "a b", "a b"},
      {"mixed Unicode runs and trimmed ends", ws_change, " \u3000a \u00A0\u2028b\u0085 ", "a b"},
      {"zero-width space is not white space", ws_change, "a\u200Bb", "a\u200Bb"},
      {"truncated sequence before a space", ws_change, "a\xE2\x80  b", "a\xE2\x80 b"},
      {"every white-space character removed", all_ws, "a b\tc\r\n", "abc"},
      {"ideographic and no-break spaces removed", all_ws, "漢\u3000字\u00A0!", "漢字!"},
      {"both flags act as all-white-space alone", both_ws, " a  b ", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(key_of(c.line, c.options), c.key) << c.name;
}

TEST(NormalizeLine, PatternsReplaceEveryMatchInOrder) {
  struct Case {
    const char* name;
    IgnoreOptions options;
    std::string line;
    std::string key;
  };
  // Worked example on "abb": "ab" first gives a placeholder followed by "b", then "b" replaces the
  // last b, leaving two placeholders.
  IgnoreOptions chained;
  chained.normalize_patterns = {"ab", "b"};
  // Reversed, "b" replaces both b's first, and no "ab" remains for the second pattern, so the "a"
  // survives.
  IgnoreOptions chained_reversed;
  chained_reversed.normalize_patterns = {"b", "ab"};
  // "a b" cannot match the two-space line, so a result of "a b" with no placeholder shows that
  // patterns see the line before white space is collapsed.
  IgnoreOptions before_white_space = normalizing("a b");
  before_white_space.ignore_ws_change = true;
  const Case cases[] = {
      {"runs of digits", normalizing("\\d+"), "v1.22-333", "v<>.<>-<>"},
      {"each pattern sees the previous result", chained, "abb", "<><>"},
      {"order matters", chained_reversed, "abb", "a<><>"},
      {"empty matches between characters", normalizing("x*"), "ab", "<>a<>b<>"},
      {"empty matches never split a character", normalizing("x*"), "é", "<>é<>"},
      {"no empty match right after a match", normalizing("\\d*"), "a1", "<>a<>"},
      {"anchors refer to the line", normalizing("^a|a$"), "aaa", "<>a<>"},
      {"patterns run before white space", before_white_space, "a  b", "a b"},
  };
  // shown rewrites each placeholder as "<>" so the expected keys stay readable.
  for (const Case& c : cases) EXPECT_EQ(shown(key_of(c.line, c.options)), c.key) << c.name;

  // The placeholder keeps its NUL bytes.
  EXPECT_EQ(key_of("v7", normalizing("\\d")), "v\0NORM\0"s);
}

TEST(NormalizeLine, PlaceholderMakesMatchesEqual) {
  struct Case {
    const char* pattern;
    std::string left;
    std::string right;
    bool equal;
  };
  // Keys are equal only when the lines differ inside matched text alone; "v1.2" and "v1-2" still
  // differ in the separator, so they stay unequal.
  const Case cases[] = {
      {"\\d+", "v1.2", "v10.20", true},
      {"\\d+", "v1.2", "v1-2", false},
      {"\\d+", "build ١٢٣", "build 7", true},  // Arabic-Indic digits
      {"\\w+", "café", "x", true},
      {"[0-9]{4}-[0-9]{2}-[0-9]{2}", "at 2024-01-31", "at 1999-12-01", true},
  };
  for (const Case& c : cases) {
    const IgnoreOptions options = normalizing(c.pattern);
    // Compiled once per case and used for both lines, so the two keys come from the same rules.
    const CompiledRules rules = compiled(options);
    EXPECT_EQ(normalize_line(c.left, options, rules) == normalize_line(c.right, options, rules), c.equal)
        << c.pattern << ": " << c.left << " / " << c.right;
  }
}

// \d \w \s and their negations follow Unicode, alone and inside brackets,
// while escaped, quoted and property syntax is left alone.
TEST(NormalizeLine, PerlClassesAreUnicodeAware) {
  struct Case {
    const char* pattern;
    std::string line;
    std::string key;
  };
  // In the "\\D+" row only the "x" is replaced, because Arabic-Indic digits count as \d.
  const Case cases[] = {
      {"\\d+", "v١٢.３", "v<>.<>"},  // Arabic-Indic and full-width digits
      {"\\D+", "١٢x٣", "١٢<>٣"},
      {"\\w+", "café 漢字 x_1", "<> <> <>"},
      {"\\W+", "é—é  c", "é<>é<>c"},
      {"\\s+", "a\u3000b\u00A0c", "a<>b<>c"},
      {"\\S+", "ab\u3000cd", "<>\u3000<>"},
      {"[\\d_]+", "١_٢x", "<>x"},
      {"[^\\d]+", "ab١", "<>١"},
      {"[\\w-]+", "naïve-漢 x", "<> <>"},
      {"[^\\W\\d]+", "été2x", "<>2<>"},
      {"[\\W\\d]+", "é—1é", "é<>é"},
      {"[^\\S]+", "a\u3000b", "a<>b"},
      {"[\\S]+", "a\u3000b", "<>\u3000<>"},
      {"[\\s\\d]+", "a\u3000 ١b", "a<>b"},
      {"[\\s-x]+", "a-x\u3000b", "a<>b"},  // '-' after a class is a literal
      {"[]\\w]+", "]é[x", "<>[<>"},         // ']' first is a literal
      {"[[:digit:]\\s]+", "1\u3000٣", "<>٣"},  // POSIX names stay ASCII
      {"\\\\d", "\\d١", "<>١"},            // escaped backslash, then a plain d
      {"\\Q\\d\\E", "\\d١", "<>١"},        // quoted text is literal
      {"\\p{Greek}+", "αβ١", "<>١"},
      {"\\PN+", "ab١", "<>١"},
      {"(?i)\\W+", "ÉtéK—", "ÉtéK<>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown(key_of(c.line, normalizing(c.pattern))), c.key) << c.pattern;
  }
}

// Over every scalar value: the bracket forms of \W and \S match exactly what
// the standalone forms match, and \s is the White_Space property.
TEST(NormalizeLine, NegatedClassesAgreeOverAllCodePoints) {
  // One string holds every scalar value in ascending order, so each class is tested against all of
  // them in a single normalisation per pattern.
  std::string all;
  for_each_scalar_value([&all](char32_t c) { append_utf8(all, c); });
  // Gives the key of the whole text under one pattern, with no other option set.
  const auto matched_by = [&all](const std::string& pattern) { return key_of(all, normalizing(pattern)); };

  // Runs rather than single characters keep the number of replacements (and
  // the run time) small; equal keys still mean equal sets.
  for (const std::string flags : {"", "(?i)"}) {
    // For example, with "(?i)" and "\\W" the pattern becomes "(?i)\\W+".
    const auto runs_of = [&](const char* cls) { return matched_by(flags + cls + "+"); };
    const std::string non_word = runs_of("\\W");
    EXPECT_EQ(runs_of("[\\W]"), non_word) << flags;
    EXPECT_EQ(runs_of("[^\\w]"), non_word) << flags;
    // [^\W] is a double negation, so it must match exactly what \w matches.
    EXPECT_EQ(runs_of("[^\\W]"), runs_of("\\w")) << flags;
    EXPECT_EQ(runs_of("[\\S]"), runs_of("\\S")) << flags;
    EXPECT_EQ(runs_of("[^\\S]"), runs_of("\\s")) << flags;
  }

  // RE2 reads an encoded surrogate (ill-formed input) as one rune outside
  // every property; the bracket form must agree there too.
  const std::string surrogate = "a\xED\xA0\x80z";
  // The three surrogate bytes become one placeholder, and a and z are kept.
  EXPECT_EQ(shown(key_of(surrogate, normalizing("[\\W]"))), "a<>z");
  EXPECT_EQ(shown(key_of(surrogate, normalizing("\\W"))), "a<>z");

#ifdef SIDELANE_TEST_WITH_ICU
  // Expected keys built from ICU's White_Space property: "\s" replaces each
  // white-space character, the white-space option deletes it.
  std::string each_space_replaced;
  // Only non-white characters go into spaces_removed. Each white one becomes its own placeholder
  // in each_space_replaced, since "\s" without "+" replaces one character per match.
  std::string spaces_removed;
  for_each_scalar_value([&](char32_t c) {
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) {
      each_space_replaced += NORMALIZE_PLACEHOLDER;
    } else {
      append_utf8(each_space_replaced, c);
      append_utf8(spaces_removed, c);
    }
  });
  EXPECT_EQ(matched_by("\\s"), each_space_replaced);
  // The all-white-space option must delete exactly the characters in ICU's White_Space set.
  EXPECT_EQ(key_of(all, {.ignore_all_whitespace = true}), spaces_removed);
#else
  // The skip comes after the class checks, so their failures still count; only the ICU part is
  // marked as skipped.
  GTEST_SKIP() << "the white-space table is checked against ICU's White_Space property only where ICU is built "
                  "(Linux); the class checks above ran";
#endif
}

TEST(IgnoreLines, PrepareSideDropsMatchingLinesAndKeepsFileIndexes) {
  struct Case {
    const char* name;
    std::vector<std::string> ignore_line_patterns;
    std::vector<std::string_view> lines;
    std::vector<std::string> keys;
    std::vector<std::size_t> line_map;
  };
  // line_map gives, for each kept key, its line's index in the input. "  #x" survives "^#" because
  // the anchor sits before the spaces; "b$" drops "ab" but keeps "ba".
  const Case cases[] = {
      {"comment lines", {"^#"}, {"a", "#c", "b", "  #x", "#"}, {"a", "b", "  #x"}, {0, 2, 3}},
      {"empty pattern drops every line", {""}, {"a", "", "b"}, {}, {}},
      {"any of several, searched anywhere", {"TODO", "b$"}, {"x TODO y", "ab", "ba"}, {"ba"}, {2}},
      {"Unicode white space before a comment", {"^\\s*//"}, {"\u3000// note", "code"}, {"code"}, {1}},
      {"no patterns keep everything", {}, {"a", "b"}, {"a", "b"}, {0, 1}},
  };
  for (const Case& c : cases) {
    IgnoreOptions options;
    options.ignore_line_patterns = c.ignore_line_patterns;
    const PreparedSide side = prepare_side(c.lines, options, compiled(options));
    EXPECT_EQ(side.keys, c.keys) << c.name;
    EXPECT_EQ(side.line_map, c.line_map) << c.name;
  }
}

TEST(IgnoreLines, KeptLinesAreNormalised) {
  IgnoreOptions options;
  options.ignore_line_patterns = {"^skip"};
  options.normalize_patterns = {"\\d+"};
  options.ignore_case = true;
  // "Version 1" and "VERSION 22" both become "version", a space and one placeholder, so their keys
  // match; "skip 2" is dropped, and line_map keeps the file indexes 0 and 2.
  const std::vector<std::string_view> lines{"Version 1", "skip 2", "VERSION 22"};
  const PreparedSide side = prepare_side(lines, options, compiled(options));
  EXPECT_EQ(side.line_map, (std::vector<std::size_t>{0, 2}));
  ASSERT_EQ(side.keys.size(), 2u);
  EXPECT_EQ(side.keys[0], side.keys[1]);
}

// Every ignore-line pattern is checked before any normalisation pattern, and compilation stops at
// the first failure: in the second row "(b" is reported, not "[c" or "[d".
TEST(CompileRules, InvalidPatternsReportTheFirstFailure) {
  struct Case {
    const char* name;
    std::vector<std::string> ignore_line_patterns;
    std::vector<std::string> normalize_patterns;
    std::string prefix;
    std::string bad_pattern;
  };
  // The prefix names the list the pattern came from. The message is the prefix, the pattern, a
  // backtick, ": " and RE2's own error.
  const std::string ignore_prefix = "忽略规则正则无效 `";
  const std::string normalize_prefix = "容差规则正则无效 `";
  const Case cases[] = {
      {"unbalanced group", {"("}, {}, ignore_prefix, "("},
      {"only the first of two invalid", {"ok", "(b", "[c"}, {"[d"}, ignore_prefix, "(b"},
      {"normalisation after valid ignore-line patterns", {"a", "b"}, {"x", "[z"}, normalize_prefix, "[z"},
      {"back-reference", {"(a)\\1"}, {}, ignore_prefix, "(a)\\1"},
      {"look-ahead", {}, {"a(?=b)"}, normalize_prefix, "a(?=b)"},
      {"look-behind", {}, {"(?<=a)b"}, normalize_prefix, "(?<=a)b"},
      {"trailing backslash", {"a\\"}, {}, ignore_prefix, "a\\"},
      {"class escape as a range end", {}, {"[a-\\d]"}, normalize_prefix, "[a-\\d]"},
  };
  for (const Case& c : cases) {
    IgnoreOptions options;
    options.ignore_line_patterns = c.ignore_line_patterns;
    options.normalize_patterns = c.normalize_patterns;
    // Compilation must write nothing to stderr, so error logging has to be off for every pattern
    // it compiles.
    testing::internal::CaptureStderr();
    const auto rules = CompiledRules::compile(options);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    ASSERT_FALSE(rules.has_value()) << c.name;
    const std::string cause = re2_error(c.bad_pattern);
    // Guards against RE2 accepting the pattern, which would make the comparison below run against
    // an empty cause.
    EXPECT_FALSE(cause.empty()) << c.name;
    EXPECT_EQ(rules.error(), c.prefix + c.bad_pattern + "`: " + cause) << c.name;
  }

  IgnoreOptions unbalanced;
  unbalanced.ignore_line_patterns = {"("};
  // Pins the full text once, RE2's message included, so a change of format is caught even though
  // the table builds its expectations from the same pieces.
  EXPECT_EQ(CompiledRules::compile(unbalanced).error(), "忽略规则正则无效 `(`: missing ): (");
}

TEST(CompileRules, ValidPatternsCompile) {
  struct Case {
    const char* name;
    std::string pattern;
    std::string line;
    bool matches;
  };
  // Ten thousand letters would make a backtracking engine take exponential time on the next two
  // patterns; RE2 runs in linear time.
  const std::string many_a(10'000, 'a');
  const Case cases[] = {
      {"empty pattern matches every line", "", "", true},
      {"nested repetition is linear", "(a+)+$", many_a + "b", false},
      {"overlapping alternation is linear", "(a|a)*b", many_a, false},
      {"classes too wide to translate keep RE2's own meaning", "^\\w{1000}", many_a, true},
      {"flags", "(?i)^ERROR", "error: x", true},
  };
  for (const Case& c : cases) {
    IgnoreOptions options;
    options.ignore_line_patterns = {c.pattern};
    options.normalize_patterns = {c.pattern};
    const auto rules = CompiledRules::compile(options);
    ASSERT_TRUE(rules.has_value()) << c.name << ": " << rules.error();
    EXPECT_EQ(rules->ignores_line(c.line), c.matches) << c.name;
    // normalize_line changes a line only when the pattern matches it. Even the empty pattern on an
    // empty line inserts one placeholder, so the key differs.
    EXPECT_EQ(normalize_line(c.line, options, *rules) != c.line, c.matches) << c.name;
  }
}

}  // namespace
}  // namespace sidelane::diff
