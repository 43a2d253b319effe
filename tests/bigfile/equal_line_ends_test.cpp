/*
 * Checks equal_line_ends, which measures the whole lines two byte strings share at their start and
 * at their end, as byte and line counts, with the suffix kept clear of the prefix. The third
 * argument is a margin: that many lines are taken back off the shared suffix and left to the diff.
 */
#include "bigfile/equal_line_ends.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using sidelane::bigfile::equal_line_ends;
using sidelane::bigfile::EqualLineEnds;

TEST(EqualLineEnds, SharedWholeLinesAtBothEnds) {
  struct Case {
    const char* what;
    std::string a;
    std::string b;
    std::size_t margin;
    EqualLineEnds ends;
  };
  // Fields are prefix bytes, prefix lines, suffix bytes, suffix lines. The unterminated "b" still
  // counts as a prefix line, so "a\nb" gives 3 bytes and 2 lines. A margin of 2 trims the suffix
  // "c\nd\ne\n" from 3 lines down to the single line "c\n". With "a\na\n" against "a\n", the
  // prefix uses all of the shorter side, so the suffix is 0.
  const Case cases[] = {
      {"one changed middle line", "a\nb\nc\n", "a\nX\nc\n", 0, {2, 1, 2, 1}},
      {"a line only partly shared is not in the prefix", "abc\n", "abd\n", 0, {0, 0, 0, 0}},
      {"identical runs are all prefix", "a\nb", "a\nb", 0, {3, 2, 0, 0}},
      {"empty runs", "", "", 3, {0, 0, 0, 0}},
      {"one side empty", "", "a\n", 0, {0, 0, 0, 0}},
      {"insertion: the shorter side is all prefix and suffix", "a\nc\n", "a\nb\nc\n", 0, {2, 1, 2, 1}},
      {"the margin keeps suffix lines for the diff", "a\nc\nd\ne\n", "a\nb\nc\nd\ne\n", 2, {2, 1, 2, 1}},
      {"a margin beyond the suffix keeps it all", "a\nc\n", "a\nb\nc\n", 5, {2, 1, 0, 0}},
      {"a suffix must start a line on both sides", "xa\nz\n", "ya\nz\n", 0, {0, 0, 2, 1}},
      {"shared bytes of an unterminated last line", "p\nq", "r\nq", 0, {0, 0, 1, 1}},
      {"terminated and unterminated last lines differ", "a\nq\n", "a\nq", 0, {2, 1, 0, 0}},
      {"the suffix never reaches into the prefix", "a\na\n", "a\n", 0, {2, 1, 0, 0}},
      {"carriage returns are bytes like any other", "a\r\nb\r\n", "a\nb\r\n", 0, {0, 0, 3, 1}},
  };
  // SCOPED_TRACE attaches the case's description to any failure inside this iteration.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(equal_line_ends(c.a, c.b, c.margin), c.ends);
  }
}

// Blocks compared a block at a time still stop at the first differing byte.
TEST(EqualLineEnds, LongRunsDifferingLate) {
  // 10000 bytes with a line feed at 99, 199 and so on: 100 lines of 100 bytes each.
  std::string a(10000, 'x');
  for (std::size_t i = 99; i < a.size(); i += 100) a[i] = '\n';
  std::string b = a;
  b[9050] = 'y';
  const EqualLineEnds ends = equal_line_ends(a, b, 0);
  EXPECT_EQ(ends.prefix_bytes, 9000u);
  EXPECT_EQ(ends.prefix_lines, 90u);
  EXPECT_EQ(ends.suffix_bytes, 900u);
  EXPECT_EQ(ends.suffix_lines, 9u);
}

}  // namespace
