/*
 * Tests compare_documents on documents built from plain line lists: how much inline detail a
 * replace hunk gets, how ignored lines map hunks back to file line positions, the error for an
 * invalid pattern, and a randomized check that hunks rebuild the right side. The helpers doc,
 * numbered and compare turn string lists into documents and unwrap a result that is expected to
 * succeed. Each test then checks the hunk fields (start, count, kind, inline pairs) directly.
 */
#include "diff/compare_documents.h"

#include <gtest/gtest.h>

#include <random>

namespace sidelane::diff {
namespace {

// doc fills only the lines and the line count of a TextDocument; every other info field keeps its
// default.
text::TextDocument doc(const std::vector<std::string>& lines) {
  text::TextDocument d;
  d.lines = text::LineList::from_strings(lines);
  d.info.line_count = lines.size();
  return d;
}

// numbered("left ", 3) gives "left 0", "left 1", "left 2", so two such lists with different
// prefixes differ on every line and form one Replace hunk.
std::vector<std::string> numbered(const std::string& prefix, std::size_t n) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

// compare records a test failure when comparing fails, so callers only pass inputs that are
// expected to succeed.
DiffTextResult compare(const std::vector<std::string>& left, const std::vector<std::string>& right,
                       const IgnoreOptions& options = {}) {
  auto r = compare_documents(doc(left), doc(right), options);
  EXPECT_TRUE(r.has_value());
  return std::move(*r);
}

// Inline pairs join left line i with right line i inside a replace hunk whose sides have equal
// length. Up to 200 lines a side, every line is paired; at 201 lines, none are.
TEST(CompareDocuments, InlineDetailLimits) {
  struct Case {
    std::size_t block;
    std::size_t pairs;
  };
  for (const Case& c : {Case{3, 3}, Case{200, 200}, Case{201, 0}}) {
    auto r = compare(numbered("left ", c.block), numbered("right ", c.block));
    ASSERT_EQ(r.hunks.size(), 1u);
    EXPECT_EQ(r.hunks[0].kind, HunkKind::Replace);
    EXPECT_EQ(r.hunks[0].inline_pairs.size(), c.pairs) << c.block;
    for (std::size_t i = 0; i < r.hunks[0].inline_pairs.size(); ++i) {
      EXPECT_EQ(r.hunks[0].inline_pairs[i].a_line, i);
      EXPECT_EQ(r.hunks[0].inline_pairs[i].b_line, i);
    }
  }
  // Unequal block lengths get no detail.
  EXPECT_TRUE(compare({"a", "b"}, {"x", "y", "z"}).hunks.at(0).inline_pairs.empty());
}

TEST(CompareDocuments, LongLinesAreLeftOutOfTheDetail) {
  const std::string long_line(2001, 'x');
  auto r = compare({"a1", long_line, "a3"}, {"b1", "b2", "b3"});
  ASSERT_EQ(r.hunks.size(), 1u);
  ASSERT_EQ(r.hunks[0].inline_pairs.size(), 2u);
  EXPECT_EQ(r.hunks[0].inline_pairs[0].a_line, 0u);
  EXPECT_EQ(r.hunks[0].inline_pairs[1].a_line, 2u);
  // Exactly 2000 bytes still gets detail.
  EXPECT_EQ(compare({std::string(2000, 'x')}, {"y"}).hunks.at(0).inline_pairs.size(), 1u);
}

TEST(CompareDocuments, IgnoredLinesAndFilePositions) {
  IgnoreOptions hash_comments;
  hash_comments.ignore_line_patterns = {"^#"};
  struct Case {
    std::vector<std::string> left, right;
    std::vector<std::array<std::size_t, 4>> hunks;  // a_start, a_count, b_start, b_count
    const char* why;
  };
  const Case cases[] = {
      {{"k1", "#a", "#b", "k2"}, {"r1", "r2"}, {{0, 4, 0, 2}}, "a block spans the ignored lines between kept ones"},
      {{"a", "#c"}, {"a", "b"}, {{2, 0, 1, 1}}, "an insertion after the last kept line starts at the line count"},
      {{"#x", "#y"}, {"b"}, {{2, 0, 0, 1}}, "every left line ignored"},
      {{"#x"}, {"#y"}, {}, "both sides ignored entirely"},
      {{"a", "#1", "b"}, {"a", "b", "#2"}, {}, "comments alone cause no hunk"},
      {{"#h", "x", "a"}, {"a"}, {{1, 1, 0, 0}}, "a deletion starts at its first kept line"},
      {{"a", "#c", "d"}, {"a", "b", "d"}, {{2, 0, 1, 1}}, "an insertion starts at the next kept line"},
  };
  for (const auto& c : cases) {
    auto r = compare(c.left, c.right, hash_comments);
    std::vector<std::array<std::size_t, 4>> got;
    for (const auto& h : r.hunks) got.push_back({h.a_start, h.a_count, h.b_start, h.b_count});
    EXPECT_EQ(got, c.hunks) << c.why;
  }
  // Detail pairs count file lines, so an ignored line can be one of a pair.
  auto r = compare({"k1", "#a", "#b", "k2"}, {"r1", "r2"}, hash_comments);
  ASSERT_EQ(r.hunks.at(0).inline_pairs.size(), 2u);
  EXPECT_EQ(r.hunks[0].inline_pairs[1].a_line, 1u);
  EXPECT_EQ(r.hunks[0].inline_pairs[1].b_line, 1u);
}

// A pattern that does not parse is rejected with a BadPattern failure; its message starts with a
// fixed prefix followed by the pattern in backticks.
TEST(CompareDocuments, InvalidPatternFailsBeforeComparing) {
  IgnoreOptions bad;
  bad.ignore_line_patterns = {"("};
  auto r = compare_documents(doc({"a"}), doc({"b"}), bad);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, sidelane::FailureKind::BadPattern);
  EXPECT_EQ(r.error().message.rfind("忽略规则正则无效 `(`: ", 0), 0u) << r.error();
}

// Applying the hunks to the left lines must give the right lines, and hunks
// stay in order and inside both files, with or without options.
TEST(CompareDocuments, HunksRebuildTheRightSide) {
  // The fixed seed makes every run test the same 400 pairs. Each list has 0 to 11 lines, and "a"
  // appears twice in the alphabet, so it is drawn more often than the other lines.
  std::mt19937 rng(20261214);
  const std::vector<std::string> alphabet = {"a", "b", "c", "#x", "d", "a", "e"};
  IgnoreOptions hash_comments;
  hash_comments.ignore_line_patterns = {"^#"};
  for (int round = 0; round < 400; ++round) {
    auto random_lines = [&] {
      std::vector<std::string> v(rng() % 12);
      for (auto& s : v) s = alphabet[rng() % alphabet.size()];
      return v;
    };
    const auto left = random_lines();
    const auto right = random_lines();

    // Without options the hunks must reproduce right exactly: copy the left lines between hunks
    // and put each hunk's right lines in place of its left lines.
    auto plain = compare(left, right);
    std::vector<std::string> rebuilt;
    std::size_t next = 0;
    for (const auto& h : plain.hunks) {
      rebuilt.insert(rebuilt.end(), left.begin() + next, left.begin() + h.a_start);
      rebuilt.insert(rebuilt.end(), right.begin() + h.b_start, right.begin() + h.b_start + h.b_count);
      next = h.a_start + h.a_count;
    }
    rebuilt.insert(rebuilt.end(), left.begin() + next, left.end());
    ASSERT_EQ(rebuilt, right) << "round " << round;

    // With ignored lines, only order and bounds are checked, because hunks may then pass over
    // differences that lie on ignored lines.
    auto filtered = compare(left, right, hash_comments);
    std::size_t a_end = 0, b_end = 0;
    for (const auto& h : filtered.hunks) {
      EXPECT_GE(h.a_start, a_end);
      EXPECT_GE(h.b_start, b_end);
      a_end = h.a_start + h.a_count;
      b_end = h.b_start + h.b_count;
      EXPECT_LE(a_end, left.size());
      EXPECT_LE(b_end, right.size());
    }
  }
}

}  // namespace
}  // namespace sidelane::diff
