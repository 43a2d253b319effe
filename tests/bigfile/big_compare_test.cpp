// The large-file comparison on small files: tiny chunk targets stand in for
// 4 MiB so that many-chunk cases need only a few bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "bigfile/big_compare.h"
#include "bigfile/chunk_text.h"

namespace {

using sidelane::bigfile::BigCompareLimits;
using sidelane::bigfile::BigDiffResult;
using sidelane::bigfile::BigHunk;
using sidelane::bigfile::BigPhase;
using sidelane::bigfile::compare_big_files;
using sidelane::bigfile::COARSE_WARNING;
using sidelane::bigfile::LineRange;
using sidelane::diff::IgnoreOptions;
using sidelane::test_support::TempDir;

// Every line of five bytes or more is a chunk of its own.
constexpr std::size_t TINY_CHUNK = 4;

std::string numbered_lines(int first, int count, const std::string& stem = "line ") {
  std::string out;
  for (int i = first; i < first + count; ++i) out += stem + std::to_string(i) + "\n";
  return out;
}

BigDiffResult compare(const std::string& left, const std::string& right, const IgnoreOptions& options = {},
                      const BigCompareLimits& limits = {}) {
  TempDir dir;
  auto result = compare_big_files(dir.write("left", left), dir.write("right", right), options, limits);
  EXPECT_TRUE(result.has_value()) << result.error();
  return result ? std::move(*result) : BigDiffResult{};
}

// A compact picture of the hunks: kind, positions and lines.
std::string describe(const std::vector<BigHunk>& hunks) {
  std::string out;
  for (const BigHunk& h : hunks) {
    out += std::string(sidelane::diff::hunk_kind_name(h.kind)) + " " + std::to_string(h.a_start) + "+" +
           std::to_string(h.a_count) + " " +
           std::to_string(h.b_start) + "+" + std::to_string(h.b_count) + (h.inline_marked ? " inline" : "");
    for (const auto& l : h.a_lines) out += " -" + l;
    for (const auto& l : h.b_lines) out += " +" + l;
    out += ";";
  }
  return out;
}

TEST(CompareBigFiles, ChunkRunsAndLineHunks) {
  const std::string five = "aaaaaaa\nbbbbbbb\nccccccc\nddddddd\neeeeeee\n";  // five chunks of one line
  struct Case {
    const char* what;
    std::string left;
    std::string right;
    std::vector<LineRange> ranges;
    std::string hunks;
  };
  const Case cases[] = {
      {"identical files: one range over all lines", five, five, {{0, 5, 0, 5}}, ""},
      {"two empty files: nothing", "", "", {}, ""},
      {"one line of the third chunk changed, same length", five, "aaaaaaa\nbbbbbbb\ncccXccc\nddddddd\neeeeeee\n",
       {{0, 2, 0, 2}, {3, 2, 3, 2}}, "replace 2+1 2+1 inline -ccccccc +cccXccc;"},
      {"lines appended to a one-chunk file", "only one\n", "only one\nmore 1\nmore 2\n", {{0, 1, 0, 1}},
       "insert 1+0 1+2 +more 1 +more 2;"},
      {"empty left: every right line inserted", "", "x 1\nx 2\n", {}, "insert 0+0 0+2 +x 1 +x 2;"},
      {"right empty: every left line deleted", "x 1\nx 2\n", "", {}, "delete 0+2 0+0 -x 1 -x 2;"},
      // Both chunks differ, but their second lines compare equal line by line.
      {"equal lines of differing chunks appear nowhere", "a 1\nsame\n", "b 1\nsame\n", {},
       "replace 0+1 0+1 inline -a 1 +b 1;"},
      {"carriage returns before line feeds are not part of lines", "k\r\nold\r\n", "k\r\nnew\r\n", {},
       "replace 1+1 1+1 inline -old +new;"},
      {"a file without any line feed is one line", "no line feed at all", "no line feed at all!", {},
       "replace 0+1 0+1 inline -no line feed at all +no line feed at all!;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BigDiffResult r = compare(c.left, c.right, {}, {TINY_CHUNK});
    EXPECT_EQ(r.same_ranges, c.ranges);
    EXPECT_EQ(describe(r.hunks), c.hunks);
    EXPECT_EQ(r.warning, std::nullopt);
  }
}

TEST(CompareBigFiles, TotalsSizesAndEncodings) {
  const BigDiffResult r = compare("a\nb\nc", "\xEF\xBB\xBFx\n");
  EXPECT_EQ(r.left_lines, 3u);
  EXPECT_EQ(r.right_lines, 1u);
  EXPECT_EQ(r.left_size, 5u);
  EXPECT_EQ(r.right_size, 5u);
  EXPECT_EQ(r.left_encoding, "UTF-8");
  EXPECT_EQ(r.right_encoding, "UTF-8 BOM");
  // The byte-order mark is not part of the first line.
  EXPECT_EQ(describe(r.hunks), "replace 0+3 0+1 -a -b -c +x;");
}

TEST(CompareBigFiles, ComparisonOptions) {
  IgnoreOptions ignore_case;
  ignore_case.ignore_case = true;
  IgnoreOptions hash_lines;
  hash_lines.ignore_line_patterns = {"^#"};
  IgnoreOptions digits;
  digits.normalize_patterns = {"[0-9]+"};
  struct Case {
    const char* what;
    std::string left;
    std::string right;
    IgnoreOptions options;
    std::string hunks;
    std::size_t ranges;
  };
  const Case cases[] = {
      {"chunks differing only in case: no hunk and no range", "ALPHA\nBeta\n", "alpha\nBETA\n", ignore_case, "", 0},
      {"ignored lines keep their place and match each other", "a\n# one\nb\n", "a\n# two\nb\n", hash_lines, "", 0},
      {"an ignored line matches an empty line", "a\n# one\nb\n", "a\n\nb\n", hash_lines, "", 0},
      // The ignored line is not removed, so it still has to be matched.
      {"an ignored line against no line is a deletion", "a\n# one\nb\n", "a\nb\n", hash_lines,
       "delete 1+1 1+0 -# one;", 0},
      {"numbers normalised; other text still compared", "v1 x\nv22 y\n", "v3 x\nv4 z\n", digits,
       "replace 1+1 1+1 inline -v22 y +v4 z;", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const BigDiffResult r = compare(c.left, c.right, c.options);
    EXPECT_EQ(describe(r.hunks), c.hunks);
    EXPECT_EQ(r.same_ranges.size(), c.ranges);
  }
}

TEST(CompareBigFiles, OversizedStretchesAreCoarse) {
  // The line bound counts both sides together: 200000 + 100001 lines is over it.
  const std::string left = numbered_lines(0, 200000, "L");
  const BigDiffResult over = compare(left, numbered_lines(0, 100001, "R"));
  ASSERT_EQ(over.hunks.size(), 1u);
  EXPECT_EQ(describe(over.hunks), "replace 0+200000 0+100001;");
  EXPECT_EQ(over.warning, std::string(COARSE_WARNING));

  const BigDiffResult at = compare(left, numbered_lines(0, 100000, "R"));
  ASSERT_EQ(at.hunks.size(), 1u);
  EXPECT_EQ(at.hunks[0].a_lines.size(), 200000u);
  EXPECT_EQ(at.hunks[0].b_lines.size(), 100000u);
  EXPECT_EQ(at.warning, std::nullopt);

  // A stretch of few but long lines is bounded by its bytes as well.
  BigCompareLimits small_bytes;
  small_bytes.max_region_bytes = 100;
  const BigDiffResult wide = compare(std::string(60, 'a'), std::string(60, 'b'), {}, small_bytes);
  EXPECT_EQ(describe(wide.hunks), "replace 0+1 0+1;");
  EXPECT_EQ(wide.warning, std::string(COARSE_WARNING));

  // Only the oversized stretch is coarse; later ones are still expanded.
  BigCompareLimits few_lines{TINY_CHUNK, 3, sidelane::bigfile::MAX_REGION_BYTES};
  const BigDiffResult mixed = compare("aaaa1\naaaa2\nsame1\nsame2\nxxxx\n",
                                     "bbbb1\nbbbb2\nbbbb3\nsame1\nsame2\nyyyy\n", {}, few_lines);
  EXPECT_EQ(describe(mixed.hunks), "replace 0+2 0+3;replace 4+1 5+1 inline -xxxx +yyyy;");
}

// A log that repeats: one copy of timestamped lines written twelve times,
// and the same with one line of copy seven edited. Once an edit shifts the
// bytes, the chunk cuts after it need not fall on the same lines again, so
// every later chunk can differ and the differing stretch runs to the end of
// the files, far beyond the line bound; its equal lines are dropped before
// the bound is applied, which leaves the one edited line.
TEST(CompareBigFiles, AnEditInRepeatedContentIsFoundLineByLine) {
  constexpr int COPY_LINES = 60;
  constexpr int COPIES = 12;
  constexpr int EDITED_COPY = 6;
  constexpr int EDITED_LINE = 31;
  const BigCompareLimits limits{700, 200, sidelane::bigfile::MAX_REGION_BYTES};
  enum class Edit { Delete, Insert, Lengthen };
  const std::string edited = "edited line";
  const std::size_t at = EDITED_COPY * COPY_LINES + EDITED_LINE;
  bool stretch_ran_to_the_end = false;
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    std::mt19937 random(seed);
    std::vector<std::string> copy;
    for (int i = 0; i < COPY_LINES; ++i) {
      copy.push_back("2026-12-14T08:" + std::to_string(10 + i) + " INFO req=" + std::to_string(random()) + " " +
                     std::string(random() % 60, 'a' + static_cast<char>(i % 26)));
    }
    for (Edit edit : {Edit::Delete, Edit::Insert, Edit::Lengthen}) {
      SCOPED_TRACE(testing::Message() << "seed " << seed << ", edit " << static_cast<int>(edit));
      std::string left;
      std::string right;
      for (int c = 0; c < COPIES; ++c) {
        for (int i = 0; i < COPY_LINES; ++i) {
          left += copy[i] + "\n";
          if (c != EDITED_COPY || i != EDITED_LINE) {
            right += copy[i] + "\n";
          } else if (edit == Edit::Insert) {
            right += edited + "\n" + copy[i] + "\n";
          } else if (edit == Edit::Lengthen) {
            right += copy[i] + " and more\n";
          }
        }
      }
      const BigDiffResult r = compare(left, right, {}, limits);
      const std::string line = copy[EDITED_LINE];
      const std::string n = std::to_string(at);
      const std::string expected = edit == Edit::Delete   ? "delete " + n + "+1 " + n + "+0 -" + line + ";"
                                   : edit == Edit::Insert ? "insert " + n + "+0 " + n + "+1 +" + edited + ";"
                                                          : "replace " + n + "+1 " + n + "+1 inline -" + line + " +" +
                                                                line + " and more;";
      EXPECT_EQ(describe(r.hunks), expected);
      EXPECT_EQ(r.warning, std::nullopt);
      if (r.same_ranges.size() == 1) stretch_ran_to_the_end = true;
    }
  }
  EXPECT_TRUE(stretch_ran_to_the_end) << "no case left the chunks misaligned up to the end";

  // A block that really moved is not joined with the lines it moved past.
  const std::string before = numbered_lines(0, 100), block = numbered_lines(100, 1000),
                    passed = numbered_lines(1100, 50), after = numbered_lines(1150, 100);
  const BigDiffResult moved = compare(before + block + passed + after, before + passed + block + after, {}, {TINY_CHUNK});
  std::string hunks;
  for (const BigHunk& h : moved.hunks) {
    hunks += std::string(sidelane::diff::hunk_kind_name(h.kind)) + " " + std::to_string(h.a_start) + "+" +
             std::to_string(h.a_count) + " " + std::to_string(h.b_start) + "+" + std::to_string(h.b_count) + ";";
  }
  EXPECT_EQ(hunks, "insert 100+0 100+50;delete 1100+50 1150+0;");
}

// Whatever chunks were joined or trimmed, the hunks stay an exact account
// of the edits: putting each hunk's right lines in place of its left lines
// turns the left file into the right one.
TEST(CompareBigFiles, HunksOfRepeatedContentRebuildTheRightFile) {
  std::mt19937 random(20261215);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  int checked = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> copy;
    for (std::size_t i = 0, n = 5 + pick(30); i < n; ++i) copy.push_back("entry " + std::to_string(i) + std::string(pick(40), '.'));
    std::vector<std::string> left;
    for (std::size_t c = 0, copies = 3 + pick(10); c < copies; ++c) left.insert(left.end(), copy.begin(), copy.end());
    std::vector<std::string> right = left;
    for (std::size_t edits = 1 + pick(3); edits > 0; --edits) {
      const std::size_t at = pick(right.size());
      switch (pick(3)) {
        case 0: right.erase(right.begin() + static_cast<std::ptrdiff_t>(at)); break;
        case 1: right.insert(right.begin() + static_cast<std::ptrdiff_t>(at), "new line " + std::to_string(edits)); break;
        default: right[at] += " edited"; break;
      }
    }
    const auto joined = [](const std::vector<std::string>& lines) {
      std::string out;
      for (const std::string& line : lines) out += line + "\n";
      return out;
    };
    SCOPED_TRACE(testing::Message() << "round " << round);
    const BigDiffResult r = compare(joined(left), joined(right), {}, {64 + pick(400), 120, sidelane::bigfile::MAX_REGION_BYTES});
    if (r.warning) continue;  // a coarse hunk carries no lines to rebuild with
    std::vector<std::string> rebuilt;
    std::size_t next = 0;
    for (const BigHunk& h : r.hunks) {
      ASSERT_LE(next, h.a_start);
      rebuilt.insert(rebuilt.end(), left.begin() + static_cast<std::ptrdiff_t>(next),
                     left.begin() + static_cast<std::ptrdiff_t>(h.a_start));
      ASSERT_EQ(rebuilt.size(), h.b_start);
      ASSERT_TRUE(std::equal(h.a_lines.begin(), h.a_lines.end(), left.begin() + static_cast<std::ptrdiff_t>(h.a_start)));
      rebuilt.insert(rebuilt.end(), h.b_lines.begin(), h.b_lines.end());
      next = h.a_start + h.a_count;
    }
    rebuilt.insert(rebuilt.end(), left.begin() + static_cast<std::ptrdiff_t>(next), left.end());
    ASSERT_EQ(rebuilt, right);
    ++checked;
  }
  EXPECT_GE(checked, 30) << "too few pairs compared line by line to tell anything";
}

// A stretch that stays too large once its equal ends are dropped is split
// at a line both sides share, so that edits far apart are found one by one;
// where no line is shared it is coarse over the differing lines alone.
TEST(CompareBigFiles, AStretchTooLargeForALineDiffIsSplitOrCoarse) {
  std::string left;
  for (int i = 0; i < 400; ++i) left += "line " + std::to_string(i) + "\n";
  const auto edited = [&](int first, int last) {
    std::string right;
    for (int i = 0; i < 400; ++i) right += "line " + std::to_string(i) + (i >= first && i <= last ? " edited\n" : "\n");
    return right;
  };
  std::string two_edits = edited(100, 100);
  two_edits.replace(two_edits.find("line 300\n"), 9, "line 300 edited\n");
  const BigCompareLimits limits{100000, 150, sidelane::bigfile::MAX_REGION_BYTES};

  const BigDiffResult split = compare(left, two_edits, {}, limits);
  EXPECT_EQ(describe(split.hunks),
            "replace 100+1 100+1 inline -line 100 +line 100 edited;replace 300+1 300+1 inline -line 300 +line 300 edited;");
  EXPECT_EQ(split.warning, std::nullopt);

  const BigDiffResult coarse = compare(left, edited(100, 300), {}, limits);
  EXPECT_EQ(describe(coarse.hunks), "replace 100+201 100+201;");
  EXPECT_EQ(coarse.warning, std::string(COARSE_WARNING));

  // Unrelated texts that share only their blank lines stay coarse.
  std::string a;
  std::string b;
  for (int i = 0; i < 200; ++i) {
    a += "left " + std::to_string(i) + "\n\n";
    b += "right " + std::to_string(i) + "\n\n";
  }
  const BigDiffResult unrelated = compare(a, b, {}, limits);
  EXPECT_EQ(describe(unrelated.hunks), "replace 0+399 0+399;");  // the last blank line is shared
  EXPECT_EQ(unrelated.warning, std::string(COARSE_WARNING));
}

TEST(CompareBigFiles, InlineMarkBound) {
  struct Case {
    int left;
    int right;
    bool marked;
  };
  const Case cases[] = {{200, 200, true}, {201, 201, false}, {3, 4, false}, {1, 1, true}};
  for (const auto& c : cases) {
    const BigDiffResult r = compare(numbered_lines(0, c.left, "a"), numbered_lines(0, c.right, "b"));
    ASSERT_EQ(r.hunks.size(), 1u);
    EXPECT_EQ(r.hunks[0].inline_marked, c.marked) << c.left << " vs " << c.right;
  }
}

TEST(CompareBigFiles, DecodesDifferingStretchesWithTheFileEncoding) {
  // "中文" in GBK; the second chunk differs and is decoded as GBK.
  const std::string gbk_left = "\xD6\xD0\xCE\xC4 1\n\xD6\xD0\xCE\xC4 2\n";
  const std::string gbk_right = "\xD6\xD0\xCE\xC4 1\n\xD6\xD0\xCE\xC4 3\n";
  const BigDiffResult gbk = compare(gbk_left, gbk_right, {}, {TINY_CHUNK});
  EXPECT_EQ(gbk.left_encoding, "GBK");
  EXPECT_EQ(describe(gbk.hunks), "replace 1+1 1+1 inline -中文 2 +中文 3;");

  // UTF-16LE with a byte-order mark, one chunk: the line count follows the
  // 0x0A bytes and the lines are cut at the decoded line feeds, which agree
  // for this text.
  const std::string utf16_left("\xFF\xFE" "A\0\n\0B\0", 8);
  const std::string utf16_right("\xFF\xFE" "A\0\n\0C\0", 8);
  const BigDiffResult utf16 = compare(utf16_left, utf16_right);
  EXPECT_EQ(utf16.left_encoding, "UTF-16LE");
  EXPECT_EQ(utf16.left_lines, 2u);
  EXPECT_EQ(describe(utf16.hunks), "replace 1+1 1+1 inline -B +C;");
}

// Only the middle of a differing stretch is decoded and diffed; on pairs
// made to trip that up (repeated lines, carriage returns and ignore options
// that make lines equal without equal bytes, changes at either end) the
// hunks must be those of the whole stretch.
TEST(CompareBigFiles, DiffingOnlyTheMiddleOfAStretchChangesNothing) {
  // Mixed lines; and lines that all compare equal under one option or
  // another, in runs longer than the kept margin.
  const std::vector<std::string> mixed = {"a", "b", "a\r", "", "A", " a", "c", "d", "\xFF"};
  const std::vector<std::string> look_alike = {"a", "a\r", "A"};
  std::mt19937 random(20261214);
  const std::vector<std::string>* alphabet = &mixed;
  const auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
  const auto lines = [&](std::size_t count) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < count; ++i) out.push_back((*alphabet)[pick(alphabet->size())]);
    return out;
  };
  const auto edited = [&](std::vector<std::string> base) {
    for (std::size_t n = 1 + pick(3); n > 0; --n) {
      const std::size_t at = pick(base.size() + 1);
      const std::size_t cut = std::min(pick(4), base.size() - at);
      base.erase(base.begin() + static_cast<std::ptrdiff_t>(at), base.begin() + static_cast<std::ptrdiff_t>(at + cut));
      const std::vector<std::string> added = lines(pick(3));
      base.insert(base.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }
    return base;
  };
  const auto joined = [&](const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& line : parts) out += line + "\n";
    if (!out.empty() && pick(4) == 0) out.pop_back();  // an unterminated last line
    return out;
  };
  IgnoreOptions ignore_case;
  ignore_case.ignore_case = true;
  IgnoreOptions whitespace;
  whitespace.ignore_all_whitespace = true;
  IgnoreOptions blank_lines;
  blank_lines.ignore_line_patterns = {"^$"};
  const IgnoreOptions options[] = {{}, ignore_case, whitespace, blank_lines};
  BigCompareLimits whole;
  whole.trim_equal_line_ends = false;
  for (int round = 0; round < 200; ++round) {
    alphabet = round % 2 == 0 ? &mixed : &look_alike;
    // Shared lines around the edits, at times more than the kept margin.
    const std::vector<std::string> head = lines(pick(50));
    const std::vector<std::string> middle = lines(pick(60));
    const std::vector<std::string> tail = lines(pick(80));
    const auto file = [&](const std::vector<std::string>& inner) {
      std::vector<std::string> all = head;
      all.insert(all.end(), inner.begin(), inner.end());
      all.insert(all.end(), tail.begin(), tail.end());
      return joined(all);
    };
    const std::string left = file(middle);
    const std::string right = file(edited(middle));
    for (const IgnoreOptions& o : options) {
      SCOPED_TRACE(testing::Message() << "round " << round);
      const BigDiffResult trimmed = compare(left, right, o);
      const BigDiffResult full = compare(left, right, o, whole);
      ASSERT_EQ(describe(trimmed.hunks), describe(full.hunks));
      EXPECT_EQ(trimmed.same_ranges, full.same_ranges);
    }
  }
}

TEST(CompareBigFiles, Failures) {
  TempDir dir;
  const std::string file = dir.write("f.txt", "x\n");
  const std::string missing = (dir.path() / "missing.txt").string();
  const std::string folder = dir.path().string();
  IgnoreOptions bad_pattern;
  bad_pattern.ignore_line_patterns = {"("};
  struct Case {
    const char* what;
    std::string left;
    std::string right;
    IgnoreOptions options;
    std::string message_start;
  };
  const Case cases[] = {
      {"missing left", missing, file, {}, "无法打开 " + missing + "：No such file or directory"},
      {"missing right", file, missing, {}, "无法打开 " + missing + "：No such file or directory"},
      {"the left failure wins", missing, folder, {}, "无法打开 " + missing + "："},
      {"a directory", folder, file, {}, "无法打开 " + folder + "：Is a directory"},
      {"an invalid pattern fails before any file is opened", missing, missing, bad_pattern, "忽略规则正则无效 `(`: "},
  };
  for (const auto& c : cases) {
    auto r = compare_big_files(c.left, c.right, c.options);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_TRUE(r.error().message.starts_with(c.message_start)) << c.what << ": " << r.error();
  }
}

TEST(CompareBigFiles, FileTruncatedWhileMappedFailsWithoutCrashing) {
  TempDir dir;
  const std::string left = dir.write("left", numbered_lines(0, 20000));
  const std::string right = dir.write("right", numbered_lines(0, 20000));
  // Cut the right file short after both are mapped, before any is read.
  auto truncate_right = [&](BigPhase phase) {
    if (phase == BigPhase::Digest) {
      ASSERT_EQ(::truncate(right.c_str(), 10), 0);
    }
  };
  auto r = compare_big_files(left, right, {}, {}, truncate_right);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "内存映射失败 " + right + ": 文件在对比过程中被修改");
}

TEST(CompareBigFiles, FileRewrittenWhileComparedFails) {
  TempDir dir;
  const std::string left = dir.write("left", "a\nb\n");
  const std::string right = dir.write("right", "a\nc\n");
  // Same size, new content: only the modification time tells.
  auto rewrite_left = [&](BigPhase phase) {
    if (phase != BigPhase::LineDiff) return;
    const int fd = ::open(left.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
  };
  auto r = compare_big_files(left, right, {}, {}, rewrite_left);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "内存映射失败 " + left + ": 文件在对比过程中被修改");
}

TEST(EncodingLabel, PrefixCutInsideAUtf8Character) {
  // "中" is E4 B8 AD in UTF-8; cutting after E4 B8 leaves an incomplete tail.
  std::string utf8;
  while (utf8.size() < 90) utf8 += "中文字";
  const std::string cut = utf8.substr(0, 89);       // 29 whole characters and two bytes
  const std::string even_cut = utf8.substr(0, 88);  // and one byte: an even length
  const std::string gbk = "\xD6\xD0\xCE\xC4\xD6\xD0\xCE\xC4\xD6\xD0";
  struct Case {
    const char* what;
    std::string prefix;
    std::uint64_t file_size;
    const char* label;
  };
  const Case cases[] = {
      {"a cut that splits a character is still UTF-8", cut, 1000, "UTF-8"},
      {"an even-length cut is still UTF-8", even_cut, 1000, "UTF-8"},
      {"the whole file ending mid-character is not valid UTF-8", cut, cut.size(), "GBK"},
      {"GBK text stays GBK", gbk, 1000, "GBK"},
      {"a cut at a character boundary", utf8.substr(0, 90), 1000, "UTF-8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sidelane::bigfile::label_of_prefix(c.prefix, c.file_size), c.label) << c.what;
  }
}

}  // namespace
