#include "bigfile/piece_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "bigfile/xxh3_avx2.h"

#include <xxhash.h>

namespace {

using sidelane::bigfile::ByteRange;
using sidelane::bigfile::confirm_equal_ops;
using sidelane::bigfile::MappedFile;
using sidelane::bigfile::scan_pieces;
using sidelane::test_support::TempDir;
namespace diff = sidelane::diff;

MappedFile open_file(const std::string& path) {
  auto file = MappedFile::open(path);
  if (!file) throw std::runtime_error(file.error().cause);
  return std::move(*file);
}

// Pieces of the lengths given, one after another.
std::vector<ByteRange> pieces(std::initializer_list<std::uint64_t> lengths) {
  std::vector<ByteRange> out;
  std::uint64_t at = 0;
  for (const std::uint64_t n : lengths) {
    out.push_back({at, at + n});
    at += n;
  }
  return out;
}

TEST(ScanPieces, FingerprintsLineCountsAndPiecesComparedInPassing) {
  // Longer than one read slice, so that a difference past the first slice
  // shows whether the right side's hash restarts from the right state.
  const std::string big(600 * 1024, 'a');
  std::string big_late = big;
  big_late[500 * 1024] = 'b';
  TempDir dir;
  const std::string left_bytes = "one\ntwo\n" + big + "\nthree";
  const std::string right_bytes = "one\nTWO\n" + big_late + "\nthree";
  const auto left = open_file(dir.write("l", left_bytes));
  const auto right = open_file(dir.write("r", right_bytes));
  const auto lp = pieces({4, 4, big.size() + 1, 5});
  const auto rp = pieces({4, 4, big.size() + 1, 5});

  const auto scan = scan_pieces(left, lp, right, rp, {.count_lines = true});
  ASSERT_TRUE(scan.has_value());
  EXPECT_EQ(scan->same_at, (std::vector<std::uint8_t>{1, 0, 0, 1}));
  EXPECT_EQ(scan->left_lines, (std::vector<std::uint64_t>{1, 1, 1, 1}));  // an unterminated tail counts
  EXPECT_EQ(scan->right_lines, scan->left_lines);
  EXPECT_EQ(scan->left[0], scan->right[0]);
  EXPECT_NE(scan->left[1], scan->right[1]);
  EXPECT_NE(scan->left[2], scan->right[2]);
  EXPECT_EQ(scan->left[3], scan->right[3]);

  // A piece hashed in step with an equal one gets the same fingerprint as
  // the same bytes hashed alone (different lengths on the other side).
  const auto alone = scan_pieces(right, pieces({4, 4, big.size() + 1, 5}), left, pieces({3}), {});
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(alone->left, scan->right);
}

TEST(ScanPieces, AFileShorterThanItsPiecesGivesNothing) {
  TempDir dir;
  const auto left = open_file(dir.write("l", "abcabc"));
  const auto right = open_file(dir.write("r", "abc"));
  EXPECT_FALSE(scan_pieces(left, pieces({3, 3}), right, pieces({5}), {}).has_value());
  const auto scan = scan_pieces(left, pieces({3, 3}), right, pieces({3}), {});
  ASSERT_TRUE(scan.has_value());
  EXPECT_EQ(scan->left[1], scan->right[0]);
  // The right file ends two bytes into the piece that confirmation reads.
  const std::vector<ByteRange> past_end = {{2, 5}};
  EXPECT_FALSE(confirm_equal_ops({diff::equal_op(1, 0, 1)}, *scan, left, pieces({3, 3}), right, past_end).has_value());
}

TEST(ConfirmEqualOps, PairsWhoseBytesDifferLeaveTheirRunAsAChange) {
  TempDir dir;
  const auto left = open_file(dir.write("l", "aaXbbcc"));
  const auto right = open_file(dir.write("r", "zaaYbbcc"));
  const auto lp = pieces({2, 1, 2, 2});     // aa X bb cc
  const auto rp = pieces({1, 2, 1, 2, 2});  // z aa Y bb cc
  auto scan = scan_pieces(left, lp, right, rp, {});
  ASSERT_TRUE(scan.has_value());
  // As if X and Y collided: the diff claims all four left pieces are equal.
  const std::vector<diff::DiffOp> claimed = {diff::change_op(0, 0, 0, 1), diff::equal_op(0, 1, 4)};
  const auto ops = confirm_equal_ops(claimed, *scan, left, lp, right, rp);
  ASSERT_TRUE(ops.has_value());
  EXPECT_EQ(*ops, (std::vector<diff::DiffOp>{diff::change_op(0, 0, 0, 1), diff::equal_op(0, 1, 1),
                                            diff::change_op(1, 1, 2, 1), diff::equal_op(2, 3, 2)}));
  // Truly equal pairs come back untouched.
  const std::vector<diff::DiffOp> honest = {diff::change_op(0, 0, 0, 1), diff::equal_op(0, 1, 1),
                                            diff::change_op(1, 1, 2, 1), diff::equal_op(2, 3, 2)};
  EXPECT_EQ(*confirm_equal_ops(honest, *scan, left, lp, right, rp), honest);
}

TEST(Xxh3Avx2, GivesTheLibrarysHashForEveryLengthAndSplit) {
  if (!sidelane::bigfile::has_avx2()) GTEST_SKIP() << "no AVX2 here";
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  XXH3_state_t* ours = XXH3_createState();
  XXH3_state_t* theirs = XXH3_createState();
  // Lengths around the hash's stripe (64), block (1024) and buffer (256)
  // sizes, fed whole and in uneven slices.
  for (const std::size_t length : {0, 1, 16, 129, 240, 241, 1024, 1025, 4096, 65537, 300000}) {
    for (const std::size_t slice : {std::size_t{7}, std::size_t{256}, std::size_t{65536}, length + 1}) {
      XXH3_128bits_reset(ours);
      XXH3_128bits_reset(theirs);
      for (std::size_t at = 0; at < length; at += slice) {
        const std::size_t n = std::min(slice, length - at);
        sidelane::bigfile::xxh3_128_update_avx2(ours, bytes.data() + at, n);
        XXH3_128bits_update(theirs, bytes.data() + at, n);
      }
      const XXH128_hash_t a = XXH3_128bits_digest(ours);
      const XXH128_hash_t b = XXH3_128bits_digest(theirs);
      EXPECT_TRUE(XXH128_isEqual(a, b)) << "length " << length << " slice " << slice;
    }
  }
  XXH3_freeState(ours);
  XXH3_freeState(theirs);
}

}  // namespace
