#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "../support/temp_dir.h"
#include "dir/compare_dirs.h"
#include "dir/folder_chain.h"
#include "dir/hash.h"
#include "tree_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace sidelane::dir;
using sidelane::test_support::BASE_MS;
using sidelane::test_support::put_dir;
using sidelane::test_support::put_file;
using sidelane::test_support::TempDir;

constexpr std::uint64_t MiB = 1048576;

struct Trees {
  TempDir tmp;
  fs::path left = tmp.path() / "L";
  fs::path right = tmp.path() / "R";
  Trees() {
    fs::create_directory(left);
    fs::create_directory(right);
  }
  std::expected<DirDiffResult, sidelane::Failure> compare(DirDiffOptions options = {}) const {
    return compare_dirs(left.string(), right.string(), options);
  }
};

std::map<std::string, std::string> statuses(const DirDiffResult& r) {
  std::map<std::string, std::string> out;
  for (const auto& e : r.entries) out[e.rel_path] = dir_status_name(e.status);
  return out;
}

std::string status_of(const DirDiffResult& r, const std::string& path) {
  for (const auto& e : r.entries)
    if (e.rel_path == path) return std::string(dir_status_name(e.status));
  return "<absent>";
}

// What the metadata alone says of a path on both sides.
TEST(CompareDirs, ClassifyPairByMetadata) {
  const auto file = [](std::uint64_t size, std::int64_t mtime_ms) { return DirFileMeta{"p", false, size, mtime_ms}; };
  const DirFileMeta folder{"p", true, 0, 0};
  struct Case {
    const char* what;
    DirFileMeta left, right;
    bool special;
    std::uint64_t tolerance;
    DirStatus status;
    bool needs_content;
  };
  const Case cases[] = {
      {"two folders, whatever their times", {"p", true, 0, 0}, {"p", true, 0, 99999}, false, 0, DirStatus::Same, false},
      {"a folder against a file", folder, file(0, 0), false, 0, DirStatus::TypeChanged, false},
      {"sizes apart by more than the tolerance", file(10, 0), file(12, 0), false, 1, DirStatus::Changed, false},
      {"sizes within the tolerance, times apart: read", file(10, 0), file(11, 5000), false, 1, DirStatus::Changed,
       true},
      {"small files with close times are still read", file(10, 0), file(10, 2000), false, 0, DirStatus::Changed, true},
      {"large files with close times are taken as same", file(MiB, 0), file(MiB, 1999), false, 0, DirStatus::Same,
       false},
      {"large files with distant times: read", file(MiB, 0), file(MiB, 2001), false, 0, DirStatus::Changed, true},
      {"a special file with close times", file(0, 0), file(0, 2000), true, 0, DirStatus::Same, false},
      {"a special file with distant times is never read", file(0, 0), file(0, 2001), true, 0, DirStatus::Changed,
       false},
  };
  for (const Case& c : cases) {
    const PairVerdict verdict = classify_pair(c.left, c.right, c.special, c.tolerance);
    EXPECT_EQ(verdict.status, c.status) << c.what;
    EXPECT_EQ(verdict.needs_content, c.needs_content) << c.what;
  }
}

TEST(CompareDirs, TwoEmptyFolders) {
  Trees t;
  auto r = t.compare();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->entries.empty());
  EXPECT_EQ(r->counts.same + r->counts.changed + r->counts.added + r->counts.removed + r->counts.total_compared, 0u);
  EXPECT_FALSE(r->warning);
  EXPECT_EQ(r->left_root, t.left.string());
  EXPECT_EQ(r->right_root, t.right.string());
}

TEST(CompareDirs, RootsMustBeFolders) {
  Trees t;
  const auto file = put_file(t.tmp.path(), "file.txt", "x");
  auto missing_left = compare_dirs("/nonexistent-left", "/nonexistent-right", {});
  ASSERT_FALSE(missing_left);
  EXPECT_EQ(missing_left.error(), "左侧不是目录：/nonexistent-left");
  auto missing_right = compare_dirs(t.left.string(), "/nonexistent-right", {});
  ASSERT_FALSE(missing_right);
  EXPECT_EQ(missing_right.error(), "右侧不是目录：/nonexistent-right");
  auto left_file = compare_dirs(file, t.right.string(), {});
  ASSERT_FALSE(left_file);
  EXPECT_EQ(left_file.error(), "左侧不是目录：" + file);
  // A link to a folder counts as a folder.
  fs::create_directory_symlink(t.left, t.tmp.path() / "alias");
  EXPECT_TRUE(compare_dirs((t.tmp.path() / "alias").string(), t.right.string(), {}));
}

TEST(CompareDirs, AddedRemovedAndTypeChanged) {
  Trees t;
  put_file(t.left, "only_left.txt", "l");
  put_file(t.right, "only_right.txt", "r");
  put_file(t.left, "x", "file on the left");
  put_file(t.right, "x/inner.txt", "in");
  auto r = t.compare();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(statuses(*r), (std::map<std::string, std::string>{{"only_left.txt", "removed"},
                                                              {"only_right.txt", "added"},
                                                              {"x", "type_changed"},
                                                              {"x/inner.txt", "added"}}));
  for (const auto& e : r->entries) {
    if (e.status == DirStatus::Removed) {
      EXPECT_FALSE(e.right);
    }
    if (e.status == DirStatus::Added) {
      EXPECT_FALSE(e.left);
    }
    if (e.status == DirStatus::TypeChanged) {
      ASSERT_TRUE(e.left && e.right);
      EXPECT_FALSE(e.left->is_dir);
      EXPECT_TRUE(e.right->is_dir);
    }
  }
  EXPECT_EQ(r->counts.added, 2u);
  EXPECT_EQ(r->counts.removed, 1u);
  EXPECT_EQ(r->counts.changed, 1u);
  EXPECT_EQ(r->counts.total_compared, 1u);
}

TEST(CompareDirs, FoldersAreSameWhateverTheyHold) {
  Trees t;
  put_file(t.left, "d/a.txt", "1");
  put_file(t.right, "d/b.txt", "2");
  put_dir(t.left, "d", 1000);
  put_dir(t.right, "d", 999999999);
  auto r = t.compare();
  ASSERT_TRUE(r);
  EXPECT_EQ(status_of(*r, "d"), "same");
  EXPECT_EQ(r->counts.same, 1u);
}

TEST(CompareDirs, SmallFilesAreHashed) {
  Trees t;
  put_file(t.left, "same_close.txt", "identical", BASE_MS);
  put_file(t.right, "same_close.txt", "identical", BASE_MS + 1500);
  put_file(t.left, "diff_close.txt", "identical", BASE_MS);
  put_file(t.right, "diff_close.txt", "identicaX", BASE_MS + 1500);
  put_file(t.left, "same_far.txt", "identical", BASE_MS);
  put_file(t.right, "same_far.txt", "identical", BASE_MS + 100000);
  put_file(t.left, "size.txt", "abc", BASE_MS);
  put_file(t.right, "size.txt", "abcd", BASE_MS);
  auto r = t.compare();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(status_of(*r, "same_close.txt"), "same");
  EXPECT_EQ(status_of(*r, "diff_close.txt"), "changed");
  EXPECT_EQ(status_of(*r, "same_far.txt"), "same");
  EXPECT_EQ(status_of(*r, "size.txt"), "changed");
  EXPECT_EQ(r->counts.same, 2u);
  EXPECT_EQ(r->counts.changed, 2u);
  EXPECT_EQ(r->counts.total_compared, 4u);
}

TEST(CompareDirs, LargeFilesTrustMetadata) {
  Trees t;
  const std::string a(2 * MiB, 'a');
  std::string b = a;
  b[12345] = 'b';
  put_file(t.left, "two_s.bin", a, BASE_MS);
  put_file(t.right, "two_s.bin", b, BASE_MS + 2000);
  put_file(t.left, "far.bin", a, BASE_MS);
  put_file(t.right, "far.bin", b, BASE_MS + 2001);
  put_file(t.left, "far_same.bin", a, BASE_MS);
  put_file(t.right, "far_same.bin", a, BASE_MS + 2001);
  // Exactly 1 MiB on the left is large; one byte less is hashed.
  put_file(t.left, "edge_large.bin", std::string(MiB, 'e'), BASE_MS);
  put_file(t.right, "edge_large.bin", std::string(MiB, 'f'), BASE_MS);
  put_file(t.left, "edge_small.bin", std::string(MiB - 1, 'e'), BASE_MS);
  put_file(t.right, "edge_small.bin", std::string(MiB - 1, 'f'), BASE_MS);
  auto r = t.compare();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(status_of(*r, "two_s.bin"), "same");
  EXPECT_EQ(status_of(*r, "far.bin"), "changed");
  EXPECT_EQ(status_of(*r, "far_same.bin"), "same");
  EXPECT_EQ(status_of(*r, "edge_large.bin"), "same");
  EXPECT_EQ(status_of(*r, "edge_small.bin"), "changed");
}

TEST(CompareDirs, SizeTolerance) {
  Trees t;
  put_file(t.left, "big.bin", std::string(5 * MiB, 'x'), BASE_MS);
  put_file(t.right, "big.bin", std::string(5 * MiB + 7, 'x'), BASE_MS);
  put_file(t.left, "small.bin", std::string(500 * 1024, 'x'), BASE_MS);
  put_file(t.right, "small.bin", std::string(500 * 1024 + 7, 'x'), BASE_MS);
  put_file(t.left, "beyond.bin", std::string(5 * MiB, 'x'), BASE_MS);
  put_file(t.right, "beyond.bin", std::string(5 * MiB + 11, 'x'), BASE_MS);
  DirDiffOptions options;
  options.size_tolerance = 10;
  auto r = t.compare(options);
  ASSERT_TRUE(r);
  EXPECT_EQ(status_of(*r, "big.bin"), "same");
  EXPECT_EQ(status_of(*r, "small.bin"), "changed");
  EXPECT_EQ(status_of(*r, "beyond.bin"), "changed");
  auto strict = t.compare();
  ASSERT_TRUE(strict);
  EXPECT_EQ(status_of(*strict, "big.bin"), "changed");
}

TEST(CompareDirs, ByteOrder) {
  Trees t;
  put_file(t.left, "a.txt", "x");
  put_file(t.left, "a/b.txt", "x");
  put_file(t.right, "B.txt", "x");
  put_file(t.right, "a-b", "x");
  put_file(t.left, "\xe4\xb8\xad", "x");  // 中 sorts after ASCII
  put_file(t.left, "z", "x");
  auto r = t.compare();
  ASSERT_TRUE(r);
  std::vector<std::string> order;
  for (const auto& e : r->entries) order.push_back(e.rel_path);
  EXPECT_EQ(order, (std::vector<std::string>{"B.txt", "a", "a-b", "a.txt", "a/b.txt", "z", "\xe4\xb8\xad"}));
}

TEST(CompareDirs, CaseSensitivePaths) {
  Trees t;
  put_file(t.left, "Readme.txt", "x");
  put_file(t.right, "README.txt", "x");
  auto r = t.compare();
  ASSERT_TRUE(r);
  EXPECT_EQ(statuses(*r),
            (std::map<std::string, std::string>{{"README.txt", "added"}, {"Readme.txt", "removed"}}));
}

TEST(CompareDirs, IgnorePatterns) {
  Trees t;
  for (const auto& root : {t.left, t.right}) {
    put_file(root, "x.tmp", "1");
    put_file(root, "sub/x.tmp", "1");
    put_file(root, "sub/keep.txt", "1");
    put_file(root, "build/out.txt", "1");
  }
  auto with = [&](std::vector<std::string> patterns) {
    DirDiffOptions options;
    options.ignore_patterns = std::move(patterns);
    auto r = t.compare(options);
    EXPECT_TRUE(r) << r.error();
    std::vector<std::string> listed;
    for (const auto& e : r->entries) listed.push_back(e.rel_path);
    return listed;
  };
  EXPECT_EQ(with({"*.tmp"}), (std::vector<std::string>{"build", "build/out.txt", "sub", "sub/keep.txt"}));
  EXPECT_EQ(with({"sub"}), (std::vector<std::string>{"build", "build/out.txt", "sub/keep.txt", "sub/x.tmp", "x.tmp"}));
  EXPECT_EQ(with({"SUB/**"}).size(), 6u);
  EXPECT_EQ(with({"build/**"}), (std::vector<std::string>{"build", "sub", "sub/keep.txt", "sub/x.tmp", "x.tmp"}));
  EXPECT_EQ(with({""}).size(), 6u);
  DirDiffOptions counted;
  counted.ignore_patterns = {"**/*.tmp", "build"};
  auto r = t.compare(counted);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->counts.same, 3u);  // build/out.txt, sub, sub/keep.txt
  EXPECT_EQ(r->counts.total_compared, 3u);
}

TEST(CompareDirs, InvalidPatternComesAfterTheWalks) {
  Trees t;
  DirDiffOptions options;
  options.ignore_patterns = {"ok", "[bad"};
  auto r = t.compare(options);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "忽略模式无效 `[bad`: error parsing glob '[bad': unclosed character class; missing ']'");
  auto root_first = compare_dirs(t.left.string(), "/nonexistent-right", options);
  ASSERT_FALSE(root_first);
  EXPECT_EQ(root_first.error(), "右侧不是目录：/nonexistent-right");
}

TEST(CompareDirs, LinksInsideTreesAreLeftOut) {
  Trees t;
  put_file(t.left, "target/f.txt", "x");
  put_file(t.right, "target/f.txt", "x");
  fs::create_directory_symlink(t.left / "target", t.left / "link");
  fs::create_symlink(t.right / "target/f.txt", t.right / "link");
  fs::create_directory_symlink(t.left, t.left / "target/loop");
  auto r = t.compare();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(statuses(*r), (std::map<std::string, std::string>{{"target", "same"}, {"target/f.txt", "same"}}));
}

TEST(CompareDirs, SpecialFilesAreJudgedByMetadataAlone) {
  Trees t;
  for (const auto& root : {t.left, t.right}) {
    ASSERT_EQ(::mkfifo((root / "pipe_same").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((root / "pipe_far").c_str(), 0644), 0);
  }
  sidelane::test_support::set_mtime((t.left / "pipe_same").string(), BASE_MS);
  sidelane::test_support::set_mtime((t.right / "pipe_same").string(), BASE_MS + 500);
  sidelane::test_support::set_mtime((t.left / "pipe_far").string(), BASE_MS);
  sidelane::test_support::set_mtime((t.right / "pipe_far").string(), BASE_MS + 5000);
  put_file(t.left, "pipe_or_file", "", BASE_MS);
  ASSERT_EQ(::mkfifo((t.right / "pipe_or_file").c_str(), 0644), 0);
  sidelane::test_support::set_mtime((t.right / "pipe_or_file").string(), BASE_MS + 9000);
  const bool can_mknod = ::geteuid() == 0;
  if (can_mknod) {
    // A copy of /dev/zero on both sides: reading it would never end.
    for (const auto& root : {t.left, t.right}) {
      ASSERT_EQ(::mknod((root / "zero").c_str(), S_IFCHR | 0666, ::makedev(1, 5)), 0);
      sidelane::test_support::set_mtime((root / "zero").string(), BASE_MS);
    }
  }
  auto r = t.compare();  // must not block on any FIFO
  ASSERT_TRUE(r);
  if (can_mknod) {
    EXPECT_EQ(status_of(*r, "zero"), "same");
  }
  EXPECT_EQ(status_of(*r, "pipe_same"), "same");
  EXPECT_EQ(status_of(*r, "pipe_far"), "changed");
  EXPECT_EQ(status_of(*r, "pipe_or_file"), "changed");
}

TEST(CompareDirs, InvalidUtf8NamesAreOpenedByTheirBytes) {
  Trees t;
  put_file(t.left, "d\xff/f\xfe.txt", "same bytes", BASE_MS);
  put_file(t.right, "d\xff/f\xfe.txt", "same bytes", BASE_MS + 60000);
  put_file(t.left, "g\xfe", "one", BASE_MS);
  put_file(t.right, "g\xfe", "two", BASE_MS + 60000);
  // Names that differ only in bytes that are not UTF-8 share a row.
  put_file(t.left, "h\xe9", "alike", BASE_MS);
  put_file(t.right, "h\xe8", "alike", BASE_MS + 60000);
  auto r = t.compare();
  ASSERT_TRUE(r) << r.error();
  // The row shows the text; each side carries its own real bytes, which the
  // folder view opens.
  const struct {
    std::string row, left, right, status;
  } cases[] = {
      {"d\xEF\xBF\xBD", "d\xff", "d\xff", "same"},
      {"d\xEF\xBF\xBD/f\xEF\xBF\xBD.txt", "d\xff/f\xfe.txt", "d\xff/f\xfe.txt", "same"},
      {"g\xEF\xBF\xBD", "g\xfe", "g\xfe", "changed"},
      {"h\xEF\xBF\xBD", "h\xe9", "h\xe8", "same"},
  };
  ASSERT_EQ(r->entries.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& entry = r->entries[i];
    SCOPED_TRACE(cases[i].left);
    EXPECT_EQ(entry.rel_path, cases[i].row);
    ASSERT_TRUE(entry.left && entry.right);
    EXPECT_EQ(entry.left->rel_path, cases[i].left);
    EXPECT_EQ(entry.right->rel_path, cases[i].right);
    EXPECT_EQ(dir_status_name(entry.status), cases[i].status);
  }
}

// Deeper than the folders a comparer holds open, files are still read by
// their own bytes: same, changed by content, and a link in the deep part
// left out.
TEST(CompareDirs, TreesDeeperThanTheFoldersHeldOpen) {
  Trees t;
  std::string deep;
  for (std::size_t i = 0; i < FolderChain::MAX_OPEN + 8; ++i) deep += "d/";
  for (const auto& root : {t.left, t.right}) put_file(root, deep + "same.txt", "alike", BASE_MS);
  put_file(t.left, deep + "changed.txt", "left!", BASE_MS);
  put_file(t.right, deep + "changed.txt", "right", BASE_MS + 60000);
  auto r = t.compare();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(status_of(*r, deep + "same.txt"), "same");
  EXPECT_EQ(status_of(*r, deep + "changed.txt"), "changed");
}

// A folder swapped for a link between the walk and the reading of files is
// not entered: the files below it cannot be read, so they stay "changed",
// however alike the files the link leads to.
TEST(CompareDirs, AFolderSwappedForALinkAfterTheWalkIsNotFollowed) {
  Trees t;
  put_file(t.left, "a/sub/f.txt", "new content", BASE_MS);
  put_file(t.right, "a/sub/f.txt", "old content", BASE_MS + 60000);
  put_file(t.tmp.path() / "decoy", "sub/f.txt", "new content");
  const auto swap = [&] {
    fs::rename(t.right / "a", t.tmp.path() / "moved");
    fs::create_directory_symlink(t.tmp.path() / "decoy", t.right / "a");
  };
  auto r = detail::compare_dirs_limited(t.left.string(), t.right.string(), {}, MAX_TREE_ENTRIES, nullptr, swap);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(status_of(*r, "a/sub/f.txt"), "changed");
}

// The same for the comparer's every way of opening files: lone pairs and
// runs of pairs, a link in place of the file's own folder or of one above
// it, through the ring (and one by one after the ring refused) and one by
// one throughout.
TEST(CompareDirs, AFolderSwappedForALinkIsNotFollowedWhenReading) {
  struct Case {
    const char* swapped;  // the right side's folder replaced by a link
    std::size_t pairs;
    ContentComparer::Batching batching;
  };
  const Case cases[] = {
      {"a/sub", 1, ContentComparer::Batching::Ring},     {"a/sub", 2, ContentComparer::Batching::Ring},
      {"a", 1, ContentComparer::Batching::Ring},         {"a", 2, ContentComparer::Batching::Ring},
      {"a/sub", 1, ContentComparer::Batching::OneByOne}, {"a", 2, ContentComparer::Batching::OneByOne},
  };
  const std::string names[] = {"a/sub/f.txt", "a/sub/g.txt"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.swapped) + " " + std::to_string(c.pairs) +
                 (c.batching == ContentComparer::Batching::Ring ? " ring" : " one by one"));
    Trees t;
    for (const std::string& name : names) {
      put_file(t.left, name, "new content");
      put_file(t.right, name, "old content");
      put_file(t.tmp.path() / "decoy", name, "new content");  // what the link leads to
    }
    fs::rename(t.right / c.swapped, t.tmp.path() / "moved");
    fs::create_directory_symlink(t.tmp.path() / "decoy" / c.swapped, t.right / c.swapped);

    ContentComparer comparer(c.batching);
    std::vector<ContentComparer::TreePair> pairs;
    for (std::size_t k = 0; k < c.pairs; ++k) pairs.push_back({&names[k], &names[k], true, std::pair(11u, 11u)});
    comparer.same_in_trees(t.left.string(), t.right.string(), pairs);
    for (const auto& pair : pairs) EXPECT_EQ(pair.same, std::nullopt) << *pair.left_rel;
  }
}

TEST(CompareDirs, ManyFilesHashedInParallel) {
  Trees t;
  for (int i = 0; i < 600; ++i) {
    const std::string name = "d" + std::to_string(i % 7) + "/f" + std::to_string(i);
    const std::string body = "content " + std::to_string(i) + std::string(i, 'z');
    put_file(t.left, name, body, BASE_MS);
    put_file(t.right, name, i % 10 == 0 ? body + "!" : (i % 10 == 1 ? "Content " + body.substr(8) : body),
             BASE_MS + (i % 2 ? 0 : 10000));
  }
  auto r = t.compare();
  ASSERT_TRUE(r);
  std::size_t changed = 0;
  for (const auto& e : r->entries)
    if (e.status == DirStatus::Changed) ++changed;
  EXPECT_EQ(changed, 120u);
  EXPECT_EQ(r->counts.changed, 120u);
  EXPECT_EQ(r->counts.same, 480u + 7u);
}

TEST(CompareDirs, TruncatedLeftSide) {
  Trees t;
  for (int i = 0; i < 10; ++i) {
    put_file(t.left, "f" + std::to_string(i), "x");
    put_file(t.right, "f" + std::to_string(i), "x");
  }
  auto r = detail::compare_dirs_limited(t.left.string(), t.right.string(), {}, 5);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->warning);
  EXPECT_EQ(*r->warning, "条目数超过 200000，结果已截断");
  // Both sides stop at 6 of 10, but not necessarily at the same 6.
  EXPECT_EQ(r->counts.total_compared + r->counts.removed, 6u);
  EXPECT_EQ(r->counts.total_compared + r->counts.added, 6u);
}

TEST(CompareDirs, TruncationOfOneSideLeavesTheOtherWhole) {
  Trees t;
  for (int i = 0; i < 10; ++i) put_file(t.right, "f" + std::to_string(i), "x");
  put_file(t.left, "only", "x");
  auto r = detail::compare_dirs_limited(t.left.string(), t.right.string(), {}, 5);
  ASSERT_TRUE(r);
  ASSERT_TRUE(r->warning);  // the right side's
  EXPECT_EQ(r->counts.added, 6u);
  EXPECT_EQ(r->counts.removed, 1u);
}

}  // namespace
