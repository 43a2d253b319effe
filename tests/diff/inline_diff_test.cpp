#include "diff/inline_diff.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sidelane::diff {

void PrintTo(const Segment& segment, std::ostream* os) {
  *os << (segment.changed ? "changed" : "unchanged") << "{\"" << segment.text << "\"}";
}

namespace {

Segment U(std::string text) { return {std::move(text), false}; }
Segment X(std::string text) { return {std::move(text), true}; }

TEST(InlineSegments, ExactSegmentsForLinePairs) {
  struct Case {
    const char* name;
    std::string_view left;
    std::string_view right;
    std::vector<Segment> a_segs;
    std::vector<Segment> b_segs;
  };
  const std::vector<Case> cases = {
      {"identical lines", "same text", "same text", {U("same text")}, {U("same text")}},
      {"empty left line", "", "whole line", {}, {X("whole line")}},
      {"empty right line", "whole line", "", {X("whole line")}, {}},
      {"two empty lines", "", "", {}, {}},
      {"one character replaced", "cat", "cut", {U("c"), X("a"), U("t")}, {U("c"), X("u"), U("t")}},
      // The left side has nothing of its own at the change, but its pending
      // text is closed there: two unchanged neighbours.
      {"insertion splits the other side",
       "abcd",
       "abXcd",
       {U("ab"), U("cd")},
       {U("ab"), X("X"), U("cd")}},
      {"deletion splits the other side",
       "abXcd",
       "abcd",
       {U("ab"), X("X"), U("cd")},
       {U("ab"), U("cd")}},
      {"nothing in common", "abc", "xyz", {X("abc")}, {X("xyz")}},
      {"several changes",
       "the cat sat",
       "the cut sit",
       {U("the c"), X("a"), U("t s"), X("a"), U("t")},
       {U("the c"), X("u"), U("t s"), X("i"), U("t")}},
      // U+8A9E and U+8AAC share their first two UTF-8 bytes; a byte-wise
      // comparison would cut inside the character.
      {"CJK characters are never cut",
       "日本語です",
       "日本説です",
       {U("日本"), X("語"), U("です")},
       {U("日本"), X("説"), U("です")}},
      {"emoji sharing leading bytes are whole characters",
       "a😀b",
       "a😁b",
       {U("a"), X("😀"), U("b")},
       {U("a"), X("😁"), U("b")}},
      // e + U+0301 against e + U+0300: the base letter is unchanged.
      {"a changed combining mark marks only the mark",
       "cafe\u0301!",
       "cafe\u0300!",
       {U("cafe"), X("\u0301"), U("!")},
       {U("cafe"), X("\u0300"), U("!")}},
      {"invalid bytes are kept as single elements",
       "a\xFF"
       "b",
       "a\xFE"
       "b",
       {U("a"), X("\xFF"), U("b")},
       {U("a"), X("\xFE"), U("b")}},
      // A truncated sequence is two invalid bytes, never equal to the
      // complete character that starts with the same bytes.
      {"truncated sequence against the complete character",
       "x\xE8\xAA",
       "x語",
       {U("x"), X("\xE8\xAA")},
       {U("x"), X("語")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const InlineSegments segs = inline_segments(c.left, c.right);
    EXPECT_EQ(segs.a_segs, c.a_segs);
    EXPECT_EQ(segs.b_segs, c.b_segs);
  }
}

std::string join(const std::vector<Segment>& segs, bool only_unchanged) {
  std::string out;
  for (const Segment& s : segs) {
    if (!only_unchanged || !s.changed) out += s.text;
  }
  return out;
}

bool is_continuation_byte(char ch) { return (static_cast<unsigned char>(ch) & 0xC0) == 0x80; }

// Random lines built from pieces of 1 to 4 bytes (plus one lone invalid
// byte): segments concatenate to the line, are never empty, changed ones are
// never neighbours, both sides keep the same unchanged text, and a valid line
// is only ever cut between whole characters.
TEST(InlineSegments, SegmentsReassembleTheLinesOnRandomPairs) {
  const std::vector<std::string> pieces = {"a", "b", " ", "é", "e\u0301", "語", "説", "😀", "😁"};
  const std::string invalid = "\xE8";
  std::mt19937 rng(99);
  for (int iteration = 0; iteration < 2000; ++iteration) {
    const bool with_invalid = iteration % 4 == 0;
    std::uniform_int_distribution<std::size_t> length(0, 14);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - (with_invalid ? 0 : 1));
    const auto random_line = [&] {
      std::string line;
      for (std::size_t i = length(rng); i > 0; --i) {
        const std::size_t p = pick(rng);
        line += p < pieces.size() ? pieces[p] : invalid;
      }
      return line;
    };
    const std::string left = random_line();
    const std::string right = random_line();
    SCOPED_TRACE(left + " / " + right);

    const InlineSegments segs = inline_segments(left, right);
    ASSERT_EQ(join(segs.a_segs, false), left);
    ASSERT_EQ(join(segs.b_segs, false), right);
    ASSERT_EQ(join(segs.a_segs, true), join(segs.b_segs, true));
    for (const std::vector<Segment>* side : {&segs.a_segs, &segs.b_segs}) {
      for (std::size_t i = 0; i < side->size(); ++i) {
        const Segment& s = (*side)[i];
        ASSERT_FALSE(s.text.empty());
        if (i > 0) {
          ASSERT_FALSE(s.changed && (*side)[i - 1].changed);
        }
        if (!with_invalid) {
          ASSERT_FALSE(is_continuation_byte(s.text.front()));
        }
      }
    }
  }
}

}  // namespace
}  // namespace sidelane::diff
