/*
 * Tests how the lines of a changed block are paired for inline detail. pair_similar_lines pairs
 * lines that keep at least half their characters, in order and without crossing, each at most
 * once, and returns no result when the block costs too much work. compare_documents fills a hunk's
 * inline_pairs only when pair_similar_lines is requested. It pairs by similarity in blocks of
 * unequal length and by position when both sides have the same count.
 */
#include "diff/line_pairing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diff/compare_documents.h"

namespace sidelane::diff {
namespace {

// A missing result fails the expectation and then compares as no pairs.
std::vector<LinePair> pairs_of(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
  auto pairs = pair_similar_lines(a, b);
  EXPECT_TRUE(pairs.has_value());
  return pairs.value_or(std::vector<LinePair>{});
}

TEST(PairSimilarLines, Table) {
  // One byte over PAIRING_MAX_LINE_BYTES, so neither this line nor its longer copy can be paired.
  const std::string long_line(PAIRING_MAX_LINE_BYTES + 1, 'x');
  struct Case {
    const char* name;
    std::vector<std::string_view> a;
    std::vector<std::string_view> b;
    std::vector<LinePair> pairs;
  };
  const Case cases[] = {
      {"equal counts, each line edited", {"alpha one", "beta two"}, {"alpha 1ne", "beta twx"}, {{0, 0}, {1, 1}}},
      {"one line inserted in the middle",
       {"int x = 1;", "int y = 2;", "return x + y;"},
       {"int x = 10;", "// a new comment", "int y = 20;", "return x + y;;"},
       {{0, 0}, {1, 2}, {2, 3}}},
      // Both crossing pairs are similar; only the better one can be kept.
      {"reordered lines are not paired crosswise",
       {"the quick brown fox", "jumps over the lazy dog"},
       {"jumps over the lazy dogs", "the quick brown foxes", "zzz"},
       {{1, 0}}},
      {"nothing similar enough", {"abcdef"}, {"uvwxyz", "123456"}, {}},
      // "abcd" / "abxy": 2 of 4 characters each kept, exactly the threshold.
      {"half the characters in common is enough", {"abcd"}, {"abxy", "zzzz"}, {{0, 0}}},
      {"less than half is not", {"abcd"}, {"axyz", "zzzz"}, {}},
      {"two empty lines are alike", {"", "p"}, {"q", "", "r"}, {{0, 1}}},
      {"a line too long for detail is never paired", {long_line}, {long_line + "y", "z"}, {}},
      {"each line pairs once", {"same line"}, {"same line!", "same line?"}, {{0, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(pairs_of(c.a, c.b), c.pairs) << c.name;
}

TEST(PairSimilarLines, BlockOverTheWorkBoundGetsNoPairs) {
  const std::vector<std::string_view> a(1000, "line");
  const std::vector<std::string_view> b(1001, "lime");
  // 1000 by 1001 short lines exceed the bound, so there is no result at all.
  EXPECT_FALSE(pair_similar_lines(a, b).has_value());
  // The same lines in a smaller block are paired.
  const std::vector<std::string_view> small_a(100, "line");
  const std::vector<std::string_view> small_b(101, "lime");
  EXPECT_EQ(pair_similar_lines(small_a, small_b)->size(), 100u);
  // Long lines cost more each: 3 against 4 of them are paired, 5 against 6
  // are not.
  const std::string long_a(1900, 'a');
  // Each long_b is long_a plus one byte, so every line is similar to every line on the other side.
  const std::string long_b = long_a + "b";
  EXPECT_EQ(pair_similar_lines(std::vector<std::string_view>(3, long_a), std::vector<std::string_view>(4, long_b))->size(), 3u);
  EXPECT_FALSE(pair_similar_lines(std::vector<std::string_view>(5, long_a), std::vector<std::string_view>(6, long_b)));
}

// Only the lines and line_count are set; every other document field keeps its default.
text::TextDocument doc(const std::vector<std::string>& lines) {
  text::TextDocument d;
  d.lines = text::LineList::from_strings(lines);
  d.info.line_count = lines.size();
  return d;
}

TEST(CompareDocumentsPairing, OnlyAskedForAndOnlyInBlocksOfUnequalLength) {
  // One block of 2 left lines against 3 right lines, one of 1 against 1.
  const std::vector<std::string> left{"keep", "colour = red", "size = 10", "keep 2", "old"};
  const std::vector<std::string> right{"keep", "colour = green", "weight = 3", "size = 12", "keep 2", "new"};
  auto off = compare_documents(doc(left), doc(right), {});
  ASSERT_TRUE(off.has_value());
  ASSERT_EQ(off->hunks.size(), 2u);
  EXPECT_TRUE(off->hunks[0].inline_pairs.empty());
  EXPECT_EQ(off->hunks[0].pairing, InlinePairing::None);

  auto on = compare_documents(doc(left), doc(right), {}, {.pair_similar_lines = true});
  ASSERT_TRUE(on.has_value());
  ASSERT_EQ(on->hunks.size(), 2u);
  const Hunk& unequal = on->hunks[0];
  EXPECT_EQ(unequal.pairing, InlinePairing::Similarity);
  // "colour = red" pairs with "colour = green" and "size = 10" with "size = 12"; "weight = 3" is
  // left with no pair.
  ASSERT_EQ(unequal.inline_pairs.size(), 2u);
  // File line numbers, and segments as for any pair.
  EXPECT_EQ(unequal.inline_pairs[0].a_line, 1u);
  EXPECT_EQ(unequal.inline_pairs[0].b_line, 1u);
  EXPECT_EQ(unequal.inline_pairs[1].a_line, 2u);
  EXPECT_EQ(unequal.inline_pairs[1].b_line, 3u);
  EXPECT_EQ(unequal.inline_pairs[1].a_segs, inline_segments("size = 10", "size = 12").a_segs);
  // The same-count block keeps its pairs by position, alike or not.
  EXPECT_EQ(on->hunks[1].pairing, InlinePairing::Position);
  EXPECT_EQ(on->hunks[1].inline_pairs.size(), 1u);
}

}  // namespace
}  // namespace sidelane::diff
