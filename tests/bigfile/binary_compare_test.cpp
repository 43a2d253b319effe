// Byte-for-byte comparison of two files by 64 KiB blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "bigfile/binary_compare.h"

namespace {

using sidelane::bigfile::BinaryDiffResult;
using sidelane::bigfile::BLOCK_SIZE;
using sidelane::bigfile::ByteRegion;
using sidelane::bigfile::compare_binary_files;
using sidelane::bigfile::SameBytes;
using sidelane::test_support::TempDir;

// Bytes that differ from block to block, so blocks do not repeat.
std::string pattern(std::size_t size) {
  // Byte i is (7i + i/251) mod 256, so i=1 gives 7 and i=251 gives 1758 mod 256 = 222; the slowly
  // rising i/251 term shifts the 7-step cycle, so no two 64 KiB blocks hold the same bytes.
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return out;
}

// The string is taken by value, so the caller's copy keeps its old byte; at must be below
// s.size(), since operator[] does not check it.
std::string with_byte(std::string s, std::size_t at, char c) {
  s[at] = c;
  return s;
}

TEST(CompareBinaryFiles, RangesAndRegions) {
  const std::string base = pattern(200000);
  const std::string block = pattern(BLOCK_SIZE);
  const std::string appended = block + "0123456789";
  struct Case {
    const char* what;
    std::string left;
    std::string right;
    std::vector<SameBytes> same;
    std::vector<ByteRegion> regions;
  };
  // SameBytes reads as left start, left end, right start, right end, and ByteRegion adds the two
  // hex previews. In the one-byte case, byte 70000 lies in the block [65536, 131072), so that
  // block and the blocks either side of it split into three ranges. In the insertion case, all
  // 200000 left bytes are found at right offset 65536.
  const Case cases[] = {
      {"identical files: one range over both", base, base, {{0, 200000, 0, 200000}}, {}},
      {"two empty files: nothing", "", "", {}, {}},
      {"one byte changed: the region starts at that byte and ends with its block",
       base,
       with_byte(base, 70000, '\x01'),
       {{0, 65536, 0, 65536}, {131072, 200000, 131072, 200000}},
       {{70000, 131072, 70000, 131072, sidelane::bigfile::hex_preview(base.substr(70000, 64)),
         sidelane::bigfile::hex_preview(with_byte(base, 70000, '\x01').substr(70000, 64))}}},
      {"bytes appended after a whole block: an empty left range at the end",
       block,
       appended,
       {{0, 65536, 0, 65536}},
       {{65536, 65536, 65536, 65546, "", "30 31 32 33 34 35 36 37 38 39"}}},
      {"a block inserted in front: the rest is found one block on (blocks confirmed away from their place)",
       base,
       std::string(BLOCK_SIZE, 'z') + base,
       {{0, 200000, 65536, 265536}},
       {{0, 0, 0, 65536, "", sidelane::bigfile::hex_preview(std::string(64, 'z'))}}},
      {"empty left: the whole right file", "", "abc", {}, {{0, 0, 0, 3, "", "61 62 63"}}},
      {"a region near the end previews fewer bytes", std::string("\x00\xAB\x10", 3), std::string("\x00\xAB\x11", 3),
       {}, {{2, 3, 2, 3, "10", "11"}}},
      {"previews are lowercase pairs separated by one space", std::string("\x00\xAB\x10", 3), "", {},
       {{0, 3, 0, 0, "00 ab 10", ""}}},
  };
  // Each case writes into a fresh TempDir, so the names "l" and "r" can be reused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto r = compare_binary_files(dir.write("l", c.left), dir.write("r", c.right));
    // ASSERT_TRUE returns from the whole test, so a read failure ends every later case too.
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_EQ(r->same_ranges, c.same);
    EXPECT_EQ(r->regions, c.regions);
    EXPECT_EQ(r->left_size, c.left.size());
    EXPECT_EQ(r->right_size, c.right.size());
  }
}

// The 300-byte file fits in one block, so the region is the whole file. Its preview is capped at
// 64 bytes: 64 pairs of hex digits plus 63 spaces gives 191 characters.
TEST(CompareBinaryFiles, PreviewStopsAtSixtyFourBytesAndTheRegionEnd) {
  TempDir dir;
  const std::string left = pattern(300);
  auto r = compare_binary_files(dir.write("l", left), dir.write("r", with_byte(left, 0, '\xFF')));
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->regions.size(), 1u);
  EXPECT_EQ(r->regions[0].a_preview.size(), 64u * 3 - 1);
  EXPECT_TRUE(r->regions[0].b_preview.starts_with("ff "));
}

// The message is the prefix, the path, a full-width colon and the system's error text. When both
// files fail, as in the last case, the left one is reported. A directory opens but fails with "Is
// a directory".
TEST(CompareBinaryFiles, UnreadableFiles) {
  TempDir dir;
  const std::string file = dir.write("f", "x");
  // This path is never created.
  const std::string missing = (dir.path() / "missing").string();
  const std::string folder = dir.path().string();
  struct Case {
    std::string left;
    std::string right;
    std::string message;
  };
  const Case cases[] = {
      {missing, file, "无法读取 " + missing + "：No such file or directory"},
      {file, missing, "无法读取 " + missing + "：No such file or directory"},
      {folder, file, "无法读取 " + folder + "：Is a directory"},
      {missing, folder, "无法读取 " + missing + "：No such file or directory"},
  };
  for (const auto& c : cases) {
    auto r = compare_binary_files(c.left, c.right);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), c.message);
  }
}

}  // namespace
