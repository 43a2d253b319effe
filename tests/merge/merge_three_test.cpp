// The three-way merge over lines: region boundaries and kinds on small
// fixtures, structural invariants on random inputs, loading order of files.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "merge/merge_three.h"
#include "runtime/deep_stack.h"
#include "text/line_list.h"

namespace {

using sidelane::merge::Lines;
using sidelane::merge::MergeRegion;
using sidelane::merge::MergeResult;
using sidelane::merge::RegionKind;
using sidelane::merge::merge_lines;
using sidelane::text::LineList;

using Strings = std::vector<std::string>;

// Zero bytes at both parities: binary content, not UTF-16 text.
std::string binary_bytes() {
  std::string bytes;
  for (int i = 0; i < 10; ++i) bytes.append("ab\0\0cdefgh", 10);
  return bytes;
}

// "b0" .. "b{n-1}"
Strings base_lines(std::size_t n) {
  Strings out;
  for (std::size_t i = 0; i < n; ++i) out.push_back("b" + std::to_string(i));
  return out;
}

Strings with(Strings lines, std::size_t at, std::size_t remove, const Strings& insert) {
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at), lines.begin() + static_cast<std::ptrdiff_t>(at + remove));
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), insert.begin(), insert.end());
  return lines;
}

// "kind base left right" with start+count per side.
std::string header(const MergeRegion& r) {
  return fmt::format("{} {}+{} {}+{} {}+{}", sidelane::merge::region_kind_name(r.kind), r.base_start, r.base_count,
                     r.left_start, r.left_count, r.right_start, r.right_count);
}

// The header; the lines of every region that is not "same" follow as
// [base|left|right].
std::string describe(const MergeRegion& r) {
  std::string out = header(r);
  if (r.kind != RegionKind::Same)
    out += fmt::format(" [{}|{}|{}]", fmt::join(r.base_lines, " "), fmt::join(r.left_lines, " "),
                       fmt::join(r.right_lines, " "));
  return out;
}

struct Merged {
  LineList base, left, right;
  MergeResult result;
};

Merged merge(const Strings& base, const Strings& left, const Strings& right) {
  Merged m{LineList::from_strings(base), LineList::from_strings(left), LineList::from_strings(right), {}};
  m.result = merge_lines(m.base.views(), m.left.views(), m.right.views());
  return m;
}

// What every merge must satisfy, whatever the inputs: the regions cover the
// base in order, each side's region lines put together give back that side,
// starts follow the sides' positions, and kinds agree with the lines.
void check_invariants(const Merged& m) {
  const MergeResult& r = m.result;
  std::size_t base_pos = 0, left_pos = 0, right_pos = 0, conflicts = 0, autos = 0;
  bool previous_changed = false;
  // Region lines are compared with the sides' own lines at the running
  // positions, which also proves that putting them together gives the side.
  auto is_next = [](Lines got, Lines whole, std::size_t& pos) {
    const bool fits = pos + got.size() <= whole.size() && std::ranges::equal(got, whole.subspan(pos, got.size()));
    pos += got.size();
    return fits;
  };
  for (const MergeRegion& region : r.regions) {
    SCOPED_TRACE(header(region));
    ASSERT_EQ(region.base_start, base_pos);
    ASSERT_EQ(region.left_start, left_pos);
    ASSERT_EQ(region.right_start, right_pos);
    ASSERT_EQ(region.base_count, region.base_lines.size());
    ASSERT_TRUE(is_next(region.base_lines, m.base.views(), base_pos));
    ASSERT_TRUE(is_next(region.left_lines, m.left.views(), left_pos));
    ASSERT_TRUE(is_next(region.right_lines, m.right.views(), right_pos));
    const bool changed = region.kind != RegionKind::Same;
    // Changes that touch on the base form one region, so two changed
    // regions always have unchanged lines between them.
    EXPECT_FALSE(changed && previous_changed);
    previous_changed = changed;
    const Lines b = region.base_lines, l = region.left_lines, rr = region.right_lines;
    switch (region.kind) {
      case RegionKind::Same:
        EXPECT_GT(region.base_count, 0u);
        EXPECT_TRUE(std::ranges::equal(l, b) && std::ranges::equal(rr, b));
        EXPECT_EQ(region.left_count, region.base_count);
        EXPECT_EQ(region.right_count, region.base_count);
        break;
      case RegionKind::AutoLeft:
        EXPECT_EQ(region.right_count, 0u);
        EXPECT_TRUE(std::ranges::equal(rr, b));
        EXPECT_EQ(region.left_count, l.size());
        ++autos;
        break;
      case RegionKind::AutoRight:
        EXPECT_EQ(region.left_count, 0u);
        EXPECT_TRUE(std::ranges::equal(l, b));
        EXPECT_EQ(region.right_count, rr.size());
        ++autos;
        break;
      case RegionKind::AutoBoth:
        EXPECT_TRUE(std::ranges::equal(l, rr));
        ++autos;
        break;
      case RegionKind::Conflict:
        EXPECT_FALSE(std::ranges::equal(l, rr));
        ++conflicts;
        break;
    }
  }
  EXPECT_EQ(base_pos, m.base.size());
  EXPECT_EQ(left_pos, m.left.size());
  EXPECT_EQ(right_pos, m.right.size());
  EXPECT_EQ(r.base_count, m.base.size());
  EXPECT_EQ(r.left_count, m.left.size());
  EXPECT_EQ(r.right_count, m.right.size());
  EXPECT_EQ(r.conflict_count, conflicts);
  EXPECT_EQ(r.auto_count, autos);
}

TEST(MergeLines, RegionsOfSmallEdits) {
  const Strings base = base_lines(10);
  struct Case {
    const char* name;
    Strings base, left, right;
    std::vector<std::string> regions;
  };
  const Case cases[] = {
      {"identical files", base, base, base, {"same 0+10 0+10 0+10"}},
      {"only the left changed line 3", base, with(base, 3, 1, {"L3"}), base,
       {"same 0+3 0+3 0+3", "auto_left 3+1 3+1 3+0 [b3|L3|b3]", "same 4+6 4+6 4+6"}},
      {"both changed line 3 alike", base, with(base, 3, 1, {"X3"}), with(base, 3, 1, {"X3"}),
       {"same 0+3 0+3 0+3", "auto_both 3+1 3+1 3+1 [b3|X3|X3]", "same 4+6 4+6 4+6"}},
      {"both changed line 3 differently", base, with(base, 3, 1, {"L3"}), with(base, 3, 1, {"R3"}),
       {"same 0+3 0+3 0+3", "conflict 3+1 3+1 3+1 [b3|L3|R3]", "same 4+6 4+6 4+6"}},
      {"changes touching on the base are one conflict", base, with(base, 3, 1, {"L3"}), with(base, 4, 1, {"R4"}),
       {"same 0+3 0+3 0+3", "conflict 3+2 3+2 3+2 [b3 b4|L3 b4|b3 R4]", "same 5+5 5+5 5+5"}},
      {"changes one line apart stay separate", base, with(base, 3, 1, {"L3"}), with(base, 5, 1, {"R5"}),
       {"same 0+3 0+3 0+3", "auto_left 3+1 3+1 3+0 [b3|L3|b3]", "same 4+1 4+1 4+1",
        "auto_right 5+1 5+0 5+1 [b5|b5|R5]", "same 6+4 6+4 6+4"}},
      {"different insertions at one place", base, with(base, 3, 0, {"L"}), with(base, 3, 0, {"R"}),
       {"same 0+3 0+3 0+3", "conflict 3+0 3+1 3+1 [|L|R]", "same 3+7 4+7 4+7"}},
      {"a deletion overlapping a change", base, with(base, 3, 2, {}), with(base, 4, 1, {"R4"}),
       {"same 0+3 0+3 0+3", "conflict 3+2 3+0 3+2 [b3 b4||b3 R4]", "same 5+5 3+5 5+5"}},
      {"an insertion right before a change joins it", base, with(base, 3, 0, {"I"}), with(base, 3, 1, {"R3"}),
       {"same 0+3 0+3 0+3", "conflict 3+1 3+2 3+1 [b3|I b3|R3]", "same 4+6 5+6 4+6"}},
      {"an insertion right after a change joins it", base, with(base, 3, 1, {"L3"}), with(base, 4, 0, {"I"}),
       {"same 0+3 0+3 0+3", "conflict 3+1 3+1 3+2 [b3|L3|b3 I]", "same 4+6 4+6 5+6"}},
      {"the same deletion on both sides", base, with(base, 0, 2, {}), with(base, 0, 2, {}),
       {"auto_both 0+2 0+0 0+0 [b0 b1||]", "same 2+8 0+8 0+8"}},
      {"changes at both ends", base, with(base, 9, 1, {"L9", "L10"}), with(base, 0, 1, {}),
       {"auto_right 0+1 0+0 0+0 [b0|b0|]", "same 1+8 1+8 0+8", "auto_left 9+1 9+2 8+0 [b9|L9 L10|b9]"}},
      {"no line in common", {"a", "b", "c"}, {"x", "y"}, {"p"}, {"conflict 0+3 0+2 0+1 [a b c|x y|p]"}},
      {"empty base, nothing added", {}, {}, {}, {}},
      {"empty base, the same lines added", {}, {"n"}, {"n"}, {"auto_both 0+0 0+1 0+1 [|n|n]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Merged m = merge(c.base, c.left, c.right);
    std::vector<std::string> got;
    for (const auto& region : m.result.regions) got.push_back(describe(region));
    EXPECT_EQ(got, c.regions);
    check_invariants(m);
  }
}

// Small random inputs over a few distinct lines reach every kind of region,
// touching and overlapping edits and repeated lines.
TEST(MergeLines, InvariantsOnRandomInputs) {
  std::mt19937 rng(20240611);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const Strings alphabet = {"a", "b", "c", "d", "e"};
  auto mutate = [&](Strings lines) {
    const std::size_t edits = pick(4);
    for (std::size_t e = 0; e < edits; ++e) {
      const std::size_t at = pick(lines.size() + 1);
      const std::size_t remove = at < lines.size() ? pick(std::min<std::size_t>(3, lines.size() - at + 1)) : 0;
      Strings insert;
      for (std::size_t k = pick(3); k > 0; --k) insert.push_back(alphabet[pick(alphabet.size())]);
      lines = with(lines, at, remove, insert);
    }
    return lines;
  };
  for (int round = 0; round < 3000; ++round) {
    Strings base;
    for (std::size_t k = pick(12); k > 0; --k) base.push_back(alphabet[pick(alphabet.size())]);
    const Merged m = merge(base, mutate(base), mutate(base));
    SCOPED_TRACE(fmt::format("round {}: base [{}] left [{}] right [{}]", round, fmt::join(m.base.views(), " "),
                             fmt::join(m.left.views(), " "), fmt::join(m.right.views(), " ")));
    check_invariants(m);
    if (testing::Test::HasFailure()) break;
  }
}

// A million lines: the sequence diff recurses deeply, so the merge runs on
// the deep stack as the command runs it.
TEST(MergeLines, MillionLineInputs) {
  constexpr std::size_t LINES = 1'000'000;
  constexpr std::size_t STEP = 1000;  // one edit per side every STEP lines
  Strings base, left, right, unrelated;
  base.reserve(LINES);
  for (std::size_t i = 0; i < LINES; ++i) base.push_back("line " + std::to_string(i));
  left = base;
  right = base;
  for (std::size_t i = 0; i < LINES; i += STEP) {
    left[i] = "left " + std::to_string(i);
    right[i + STEP / 2] = "right " + std::to_string(i);
  }
  for (std::size_t i = 0; i < LINES; ++i) unrelated.push_back("other " + std::to_string(i));

  auto scattered = sidelane::runtime::run_on_deep_stack([&] { return merge(base, left, right); });
  ASSERT_TRUE(scattered.has_value()) << scattered.error();
  EXPECT_EQ(scattered->result.auto_count, 2 * LINES / STEP);
  EXPECT_EQ(scattered->result.conflict_count, 0u);
  check_invariants(*scattered);

  // Nothing in common with the base: the right side is one change of
  // everything, so the whole file is one conflict.
  auto disjoint = sidelane::runtime::run_on_deep_stack([&] { return merge(base, left, unrelated); });
  ASSERT_TRUE(disjoint.has_value()) << disjoint.error();
  ASSERT_EQ(disjoint->result.regions.size(), 1u);
  EXPECT_EQ(header(disjoint->result.regions[0]), "conflict 0+1000000 0+1000000 0+1000000");
  check_invariants(*disjoint);
}

TEST(MergeThreeFiles, LoadsInOrderAndStopsAtTheFirstFailure) {
  sidelane::test_support::TempDir dir;
  const auto text = dir.write("text.txt", "a\nb\n");
  const auto binary = dir.write("binary.bin", binary_bytes());
  const auto missing = (dir.path() / "missing.txt").string();
  const auto folder = dir.path().string();
  struct Case {
    std::string base, left, right, message;
  };
  const Case cases[] = {
      // Base and left were read before the right one failed.
      {text, text, missing, "无法读取 " + missing + "：No such file or directory"},
      {text, missing, binary, "无法读取 " + missing + "：No such file or directory"},
      // A binary base fails before the sides are looked at.
      {binary, missing, missing, binary + " 是二进制文件，请使用文件夹对比或大文件字节对比"},
      {folder, text, text, "无法读取 " + folder + "：Is a directory"},
  };
  for (const Case& c : cases) {
    auto merged = sidelane::merge::merge_three_files(c.base, c.left, c.right);
    ASSERT_FALSE(merged.has_value());
    EXPECT_EQ(merged.error(), c.message);
  }
}

// Lines are compared after decoding: the same text in three encodings and
// line-ending styles is one unchanged region.
TEST(MergeThreeFiles, ComparesDecodedLines) {
  sidelane::test_support::TempDir dir;
  const auto base = dir.write("base.txt", "\xd6\xd0\xce\xc4\n\xb1\xe0\xc2\xeb\n");  // 中文 编码 in GBK
  const auto left = dir.write("left.txt", std::string("\xff\xfe\x2d\x4e\x87\x65\r\x00\n\x00\x16\x7f\x01\x78\r\x00\n\x00", 18));
  const auto right = dir.write("right.txt", "中文\n编码 changed\n");
  auto merged = sidelane::merge::merge_three_files(base, left, right);
  ASSERT_TRUE(merged.has_value()) << merged.error();
  EXPECT_EQ(merged->base.info.encoding, "GBK");
  std::vector<std::string> got;
  for (const auto& region : merged->merge.regions) got.push_back(describe(region));
  EXPECT_EQ(got, (std::vector<std::string>{"same 0+1 0+1 0+1", "auto_right 1+1 1+0 1+1 [编码|编码|编码 changed]"}));
}

}  // namespace
