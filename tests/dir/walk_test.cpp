/*
 * Tests walk_tree, which lists a root folder into a TreeTable of entries plus warnings. Each entry
 * carries a relative path, a folder flag, a size, a millisecond time, a special-file flag and the
 * raw byte path. The tests also cover ContentComparer, which compares file contents within two
 * trees one pair at a time or in batches. Trees are built with the test_support helpers and then
 * walked, and the tests check path order, metadata, lossy names, the entry limit and truncation.
 * The comparer tests require batched and one-by-one answers to agree, and require no answer for
 * missing files, folders, pipes and linked folders.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "../support/temp_dir.h"
#include "dir/hash.h"
#include "dir/walk.h"
#include "tree_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace sidelane::dir;
using sidelane::test_support::BASE_MS;
using sidelane::test_support::put_dir;
using sidelane::test_support::put_file;
using sidelane::test_support::TempDir;

// Collects the display paths in table order so that a whole listing can be compared against one
// vector.
std::vector<std::string> paths_of(const TreeTable& t) {
  std::vector<std::string> out;
  for (const auto& e : t.entries) out.push_back(e.meta.rel_path);
  return out;
}

// An empty root is not an error: both the entries and the warnings come back empty.
TEST(Walk, EmptyRoot) {
  TempDir dir;
  auto t = walk_tree(dir.path().string());
  ASSERT_TRUE(t) << t.error();
  EXPECT_TRUE(t->entries.empty());
  EXPECT_TRUE(t->warnings.empty());
}

// Entries come out in path order with each folder ahead of its contents, whatever order they were
// created in. Folders report a size of zero.
TEST(Walk, RecordsFilesAndFoldersWithSizesAndTimes) {
  TempDir dir;
  put_file(dir.path(), "a/b/c.txt", "hello", BASE_MS);
  put_file(dir.path(), "top.bin", std::string(3000, 'x'), 1000);
  // Folder times are set after their files are written, because creating a file inside a folder
  // changes that folder's time.
  put_dir(dir.path(), "a/b", 123456789);
  put_dir(dir.path(), "a", 5);
  auto t = walk_tree(dir.path().string());
  ASSERT_TRUE(t) << t.error();
  ASSERT_EQ(paths_of(*t), (std::vector<std::string>{"a", "a/b", "a/b/c.txt", "top.bin"}));
  const auto& e = t->entries;
  EXPECT_TRUE(e[0].meta.is_dir);
  EXPECT_EQ(e[0].meta.size, 0u);
  EXPECT_EQ(e[0].meta.mtime_ms, 5);
  EXPECT_EQ(e[1].meta.mtime_ms, 123456789);
  EXPECT_FALSE(e[2].meta.is_dir);
  EXPECT_EQ(e[2].meta.size, 5u);
  EXPECT_EQ(e[2].meta.mtime_ms, BASE_MS);
  EXPECT_EQ(e[3].meta.size, 3000u);
  EXPECT_EQ(e[3].meta.mtime_ms, 1000);
}

// A time before the epoch is clamped to zero rather than reported as a negative number.
TEST(Walk, TimesBefore1970AreZero) {
  TempDir dir;
  put_file(dir.path(), "old.txt", "x", -5000);
  auto t = walk_tree(dir.path().string());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->entries.at(0).meta.mtime_ms, 0);
}

// Links to folders, links to files, dangling links and a loop back to the root are all left out,
// so the loop cannot make the walk revisit the tree.
TEST(Walk, SymbolicLinksAreSkippedNotFollowed) {
  TempDir dir;
  put_file(dir.path(), "real/f.txt", "x");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link_to_dir");
  fs::create_symlink(dir.path() / "real/f.txt", dir.path() / "link_to_file");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  fs::create_directory_symlink(dir.path(), dir.path() / "real/loop");  // a loop back to the root
  auto t = walk_tree(dir.path().string());
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(paths_of(*t), (std::vector<std::string>{"real", "real/f.txt"}));
}

// Only the root argument is resolved through a link, and paths in the table are relative to that
// root, so the file appears as "f.txt" with no prefix.
TEST(Walk, RootGivenThroughALinkIsFollowed) {
  TempDir dir;
  put_file(dir.path(), "real/f.txt", "x");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "alias");
  auto t = walk_tree((dir.path() / "alias").string());
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(paths_of(*t), (std::vector<std::string>{"f.txt"}));
}

// Pipes and sockets appear as non-folder entries marked special.
TEST(Walk, SpecialFilesAreFilesByMetadata) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0644), 0);
  // A socket file is created by binding a Unix socket to a path. The path plus its terminating
  // zero must fit in sun_path, hence the size check before the copy.
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = (dir.path() / "sock").string();
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(s);
  auto t = walk_tree(dir.path().string());
  ASSERT_TRUE(t);
  ASSERT_EQ(paths_of(*t), (std::vector<std::string>{"pipe", "sock"}));
  for (const auto& e : t->entries) {
    EXPECT_FALSE(e.meta.is_dir);
    EXPECT_TRUE(e.special);
  }
  // Never opened for reading: a FIFO with no writer would block.
  const std::string pipe = (dir.path() / "pipe").string();
  ContentComparer comparer;
  // Comparing a special file with itself gives no answer, not even true, and the same holds for a
  // device.
  EXPECT_FALSE(comparer.same_files(pipe.c_str(), pipe.c_str()));
  EXPECT_FALSE(comparer.same_files("/dev/zero", "/dev/zero"));
}

// A name that is not valid UTF-8 gets a lossy display path, while real_rel keeps the original
// bytes so the file can still be reached. real_rel stays empty when the name was already valid.
TEST(Walk, InvalidUtf8NamesAreLossyButKeepTheirBytes) {
  TempDir dir;
  put_file(dir.path(), "d\xff/f\xfe\xfd.txt", "x");
  put_file(dir.path(), "ok\xe4\xb8\xad", "y");  // valid: 中
  auto t = walk_tree(dir.path().string());
  ASSERT_TRUE(t) << t.error();
  ASSERT_EQ(paths_of(*t), (std::vector<std::string>{"d\xEF\xBF\xBD", "d\xEF\xBF\xBD/f\xEF\xBF\xBD\xEF\xBF\xBD.txt",
                                                    "ok\xe4\xb8\xad"}));
  EXPECT_EQ(t->entries[0].real_rel, "d\xff");
  EXPECT_EQ(t->entries[1].real_rel, "d\xff/f\xfe\xfd.txt");
  EXPECT_TRUE(t->entries[2].real_rel.empty());
}

// Two different invalid names can map to the same display path, and only one entry is kept for it.
TEST(Walk, LossyCollisionsKeepOnePath) {
  TempDir dir;
  put_file(dir.path(), "a\xff", "1");
  put_file(dir.path(), "a\xfe", "2");
  auto t = walk_tree(dir.path().string());
  ASSERT_TRUE(t);
  ASSERT_EQ(paths_of(*t), (std::vector<std::string>{"a\xEF\xBF\xBD"}));
}

// A byte that cannot continue the sequence before it starts a new replacement, while an incomplete
// but valid prefix is replaced only once. That is why the four inputs give different counts.
TEST(Walk, LossyUtf8MaximalSubparts) {
  EXPECT_EQ(lossy_utf8("abc"), "abc");
  EXPECT_EQ(lossy_utf8("\xF0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(lossy_utf8("\xF0\x9F\x98\x41"), "\xEF\xBF\xBD" "A");
  EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

// Newlines and markup characters pass into the display path unchanged.
TEST(Walk, NamesWithNewlinesAndMarkup) {
  TempDir dir;
  put_file(dir.path(), "line\nbreak", "x");
  put_file(dir.path(), "a&b<c>\"d'", "y");
  auto t = walk_tree(dir.path().string());
  ASSERT_TRUE(t);
  EXPECT_EQ(paths_of(*t), (std::vector<std::string>{"a&b<c>\"d'", "line\nbreak"}));
}

// A thousand nested folders produce all 1001 entries, the leaf last, without the walk failing on
// depth.
TEST(Walk, DeepTreeNeedsNoRecursion) {
  TempDir dir;
  std::string rel;
  for (int i = 0; i < 1000; ++i) rel += (i ? "/d" : "d");  // about 2000 bytes of path
  put_file(dir.path(), rel + "/leaf", "x");
  auto t = walk_tree(dir.path().string());
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->entries.size(), 1001u);
  EXPECT_EQ(t->entries.back().meta.rel_path, rel + "/leaf");
}

// A root that cannot be listed fails the whole walk, and the system's error text is appended to
// the message.
TEST(Walk, RootThatCannotBeListed) {
  auto t = walk_tree("/nonexistent-sidelane-root");
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), "无法读取目录 /nonexistent-sidelane-root：No such file or directory");
}

TEST(Walk, FileRuleAllowsOneEntryPastTheLimit) {
  // A file is refused only once the table already holds more than the limit.
  TempDir dir;
  for (int i = 0; i < 6; ++i) put_file(dir.path(), "f" + std::to_string(i), "");
  auto six = walk_tree(dir.path().string(), 5);
  ASSERT_TRUE(six);
  EXPECT_EQ(six->entries.size(), 6u);
  EXPECT_TRUE(six->warnings.empty());
  // With a limit of 5, the seventh file finds six entries already in the table, which is more than
  // 5, so it is refused and one warning is added.
  put_file(dir.path(), "f6", "");
  auto seven = walk_tree(dir.path().string(), 5);
  ASSERT_TRUE(seven);
  EXPECT_EQ(seven->entries.size(), 6u);
  EXPECT_EQ(seven->warnings, (std::vector<std::string>{"条目数超过 200000，结果已截断"}));
}

TEST(Walk, DirectoryRuleCountsTheStack) {
  // Folders count with the folders still waiting to be listed.
  TempDir dir;
  for (int i = 0; i < 5; ++i) put_dir(dir.path(), "d" + std::to_string(i));
  // Each folder is in the table and on the stack: the fifth sees 4 + 4.
  auto all = walk_tree(dir.path().string(), 8);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->entries.size(), 5u);
  EXPECT_TRUE(all->warnings.empty());
  // With a limit of 7, the fifth folder's count of 4 + 4 = 8 exceeds it, so four folders are kept
  // and one warning is given.
  auto four = walk_tree(dir.path().string(), 7);
  ASSERT_TRUE(four);
  EXPECT_EQ(four->entries.size(), 4u);
  EXPECT_EQ(four->warnings.size(), 1u);
  auto truncated = walk_tree(dir.path().string(), 3);
  ASSERT_TRUE(truncated);
  // Two folders in the table, two on the stack: the third exceeds 3.
  EXPECT_EQ(truncated->entries.size(), 2u);
  ASSERT_EQ(truncated->warnings.size(), 1u);
}

// With a limit of 4, the folders fill the count early. The table ends with at most five entries,
// so folders still waiting are dropped rather than listed later.
TEST(Walk, TruncationDropsWaitingFolders) {
  TempDir dir;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 5; ++j) put_file(dir.path(), "d" + std::to_string(i) + "/f" + std::to_string(j), "");
  auto t = walk_tree(dir.path().string(), 4);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->warnings.size(), 1u);
  EXPECT_LE(t->entries.size(), 5u);
}

// Cases cover empty files, a one-read file, a file of exactly one block, and files of several
// blocks that differ only in their final byte.
TEST(ContentComparer, SameBytesReadInStep) {
  TempDir dir;
  const std::string block(CONTENT_BLOCK_SIZE, 'q');
  // late matches the three-and-a-bit block file except for its very last byte, so only a read to
  // the end tells them apart.
  std::string late = block + block + block + "q";
  late.back() = 'r';
  struct Case {
    const char* what;
    std::string left;
    std::string right;
    bool same;
  };
  const Case cases[] = {
      {"empty files", "", "", true},
      {"a small file in one read", "abc", "abc", true},
      {"one byte differs", "abc", "abd", false},
      {"sizes differ", "abc", "abcd", false},
      {"several blocks, equal", block + block + block + "q", block + block + block + "q", true},
      {"several blocks, the last byte differs", block + block + block + "q", late, false},
      {"exactly one block", block, block, true},
  };
  ContentComparer comparer;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The same two paths are rewritten for each case, and put_file truncates, so no bytes from a
    // longer earlier case remain.
    const auto left = put_file(dir.path(), "l", c.left);
    const auto right = put_file(dir.path(), "r", c.right);
    EXPECT_EQ(comparer.same_files(left.c_str(), right.c_str()), std::optional<bool>(c.same));
  }
  const auto file = put_file(dir.path(), "f", "x");
  const std::string missing = (dir.path() / "missing").string();
  // A missing file or a folder yields no answer instead of false.
  EXPECT_FALSE(comparer.same_files(file.c_str(), missing.c_str()).has_value());
  EXPECT_FALSE(comparer.same_files(dir.path().c_str(), file.c_str()).has_value());  // a folder is not read
}

// same_in_tree joins each root with its own relative path, so the two sides may name different
// folders, as "b/x" against "other/x" shows.
TEST(ContentComparer, InTreeFollowsEachSidesFolders) {
  TempDir left;
  TempDir right;
  put_file(left.path(), "a/x", "1");
  put_file(right.path(), "a/x", "1");
  put_file(left.path(), "a/y", "2");
  put_file(right.path(), "a/y", "3");
  put_file(left.path(), "b/x", "4");
  put_file(right.path(), "other/x", "4");
  put_file(left.path(), "top", "5");
  put_file(right.path(), "top", "5");
  const std::string l = left.path().string();
  const std::string r = right.path().string();
  ContentComparer comparer;
  EXPECT_EQ(comparer.same_in_tree(l, "a/x", r, "a/x"), std::optional<bool>(true));
  EXPECT_EQ(comparer.same_in_tree(l, "a/y", r, "a/y"), std::optional<bool>(false));
  EXPECT_EQ(comparer.same_in_tree(l, "b/x", r, "other/x"), std::optional<bool>(true));
  EXPECT_EQ(comparer.same_in_tree(l, "top", r, "top"), std::optional<bool>(true));
  EXPECT_FALSE(comparer.same_in_tree(l, "a/x", r, "missing/x").has_value());
  // Repeating the first question after the failed one still answers true.
  EXPECT_EQ(comparer.same_in_tree(l, "a/x", r, "a/x"), std::optional<bool>(true));
}

// Runs of neighbours in the same folders are opened, read and closed
// together; the answers are those of one pair at a time, whichever way the
// files are batched, across folder changes and past what one batch's
// buffers hold.
TEST(ContentComparer, PairsInTheSameFoldersGoTogether) {
  TempDir left;
  TempDir right;
  const std::string block(CONTENT_BLOCK_SIZE, 'q');
  const std::string medium(60 * 1024, 'm');  // many of these fill a batch's buffers
  struct Pair {
    std::string left_rel;
    std::string right_rel;
    std::optional<bool> same;
  };
  // A missing side, a folder or a FIFO must give no answer; the other pairs must give true or
  // false.
  std::vector<Pair> pairs = {
      {"a/empty", "a/empty", true},     {"a/same", "a/same", true},     {"a/differs", "a/differs", false},
      {"a/longer", "a/longer", false},  {"a/large", "a/large", true},   {"a/large2", "a/large2", false},
      {"a/missing", "a/missing", {}},   {"a/folder", "a/folder", {}},  {"a/pipe", "a/pipe", {}},
      {"b/x", "other/x", true},         {"b/y", "other/y", false},     {"top", "top", true},
  };
  put_file(left.path(), "a/empty", "");
  put_file(right.path(), "a/empty", "");
  put_file(left.path(), "a/same", "same bytes");
  put_file(right.path(), "a/same", "same bytes");
  put_file(left.path(), "a/differs", "abc");
  put_file(right.path(), "a/differs", "abd");
  put_file(left.path(), "a/longer", "abc");
  put_file(right.path(), "a/longer", "abcd");
  put_file(left.path(), "a/large", block + "x");
  put_file(right.path(), "a/large", block + "x");
  put_file(left.path(), "a/large2", block + "x");
  put_file(right.path(), "a/large2", block + "y");
  put_file(left.path(), "a/missing", "only left");
  put_dir(left.path(), "a/folder");
  put_dir(right.path(), "a/folder");
  ASSERT_EQ(::mkfifo((left.path() / "a/pipe").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((right.path() / "a/pipe").c_str(), 0600), 0);
  put_file(left.path(), "b/x", "4");
  put_file(right.path(), "other/x", "4");
  put_file(left.path(), "b/y", "5");
  put_file(right.path(), "other/y", "6");
  put_file(left.path(), "top", "t");
  put_file(right.path(), "top", "t");
  // Forty medium files in one folder outgrow one batch's buffers. Indices 3, 10, 17 and so on get
  // a right side of the same length that differs only in its last byte.
  for (int i = 0; i < 40; ++i) {
    const std::string name = "c/m" + std::to_string(i);
    put_file(left.path(), name, medium);
    put_file(right.path(), name, i % 7 == 3 ? medium.substr(1) + "n" : medium);
    pairs.push_back({name, name, i % 7 != 3});
  }
  const std::string l = left.path().string();
  const std::string r = right.path().string();
  // Both batching modes run over the same trees and must give the same answers pair by pair.
  for (const auto batching : {ContentComparer::Batching::Ring, ContentComparer::Batching::OneByOne}) {
    SCOPED_TRACE(batching == ContentComparer::Batching::Ring ? "ring" : "one by one");
    ContentComparer comparer(batching);
    std::vector<ContentComparer::TreePair> asked;
    // Each TreePair holds the addresses of the path strings, so pairs must outlive the call. The
    // third field receives the answer, and the fourth, the listed sizes, is left absent here.
    for (const Pair& p : pairs) asked.push_back({&p.left_rel, &p.right_rel, std::nullopt, std::nullopt});
    comparer.same_in_trees(l, r, asked);
    for (std::size_t k = 0; k < pairs.size(); ++k) EXPECT_EQ(asked[k].same, pairs[k].same) << pairs[k].left_rel;
  }
}

// The sizes a listing showed let small pairs be read without asking what
// they are; a read that does not end there (the file changed since, or is
// no longer a regular file) is answered as if no size had been listed.
TEST(ContentComparer, ListedSizesDecideOnlyWhereTheReadsEndThere) {
  TempDir left;
  TempDir right;
  struct Case {
    std::string name;
    std::string left_text;   // empty with pipe: a FIFO on both sides
    std::string right_text;
    std::pair<std::uint64_t, std::uint64_t> listed;
    std::optional<bool> same;
    bool pipe = false;
    bool folder = false;
  };
  // Listed sizes that match the files decide quickly. "grown since" and "shrunk since" still come
  // out true because their reads do not end at the listed size and are answered by a full
  // comparison. Listed sizes that differ give false. Pipes give no answer even when listed as
  // empty, so a listed size never replaces checking what the path is.
  const std::vector<Case> cases = {
      {"same", "abc", "abc", {3, 3}, true},
      {"differs", "abc", "abd", {3, 3}, false},
      {"grown since", "abcd", "abcd", {3, 3}, true},
      {"shrunk since", "ab", "ab", {3, 3}, true},
      {"changed since and differs", "abcd", "abce", {3, 3}, false},
      {"listed sizes differ", "abc", "abcd", {3, 4}, false},
      {"empty", "", "", {0, 0}, true},
      {"pipe listed empty", "", "", {0, 0}, std::nullopt, true},
      {"pipe listed with bytes", "", "", {5, 5}, std::nullopt, true},
      {"folder", "", "", {3, 3}, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    const std::string rel = "a/" + c.name;
    if (c.pipe) {
      ASSERT_EQ(::mkfifo((left.path() / rel).c_str(), 0600), 0);
      ASSERT_EQ(::mkfifo((right.path() / rel).c_str(), 0600), 0);
    } else if (c.folder) {
      put_dir(left.path(), rel);
      put_dir(right.path(), rel);
    } else {
      put_file(left.path(), rel, c.left_text);
      put_file(right.path(), rel, c.right_text);
    }
  }
  std::vector<std::string> rels;
  for (const Case& c : cases) rels.push_back("a/" + c.name);
  for (const auto batching : {ContentComparer::Batching::Ring, ContentComparer::Batching::OneByOne}) {
    SCOPED_TRACE(batching == ContentComparer::Batching::Ring ? "ring" : "one by one");
    ContentComparer comparer(batching);
    std::vector<ContentComparer::TreePair> asked;
    // Each pair carries its case's sizes as if a listing had shown them.
    for (std::size_t k = 0; k < cases.size(); ++k) asked.push_back({&rels[k], &rels[k], std::nullopt, cases[k].listed});
    comparer.same_in_trees(left.path().string(), right.path().string(), asked);
    for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(asked[k].same, cases[k].same) << cases[k].name;
  }
}

// A pair alone in its folders is opened from the folders above ("one/f");
// a folder on the way that is a symbolic link is not followed, batched or not.
TEST(ContentComparer, APairAloneInItsFoldersRefusesLinksOnTheWay) {
  TempDir left;
  TempDir right;
  put_file(left.path(), "a/one/f", "same");
  put_file(right.path(), "a/one/f", "same");
  put_file(left.path(), "a/two/f", "left");
  put_file(right.path(), "a/two/f", "rite");
  put_file(right.path(), "a/via/f", "same");
  // The left "a/via" is a link to "a/one", so the left "a/via/f" would read the same bytes as the
  // right side. The expected answer is still none, because the link is not followed.
  fs::create_directory_symlink(left.path() / "a/one", left.path() / "a/via");
  const std::vector<std::string> rels = {"a/one/f", "a/two/f", "a/via/f"};
  const std::vector<std::optional<bool>> expected = {true, false, std::nullopt};
  for (const auto batching : {ContentComparer::Batching::Ring, ContentComparer::Batching::OneByOne}) {
    SCOPED_TRACE(batching == ContentComparer::Batching::Ring ? "ring" : "one by one");
    ContentComparer comparer(batching);
    std::vector<ContentComparer::TreePair> asked;
    // Listed sizes of four fit every file here, so the small-read path is the one taken, and it
    // must still refuse the linked folder.
    for (const std::string& rel : rels) asked.push_back({&rel, &rel, std::nullopt, std::pair(4, 4)});
    comparer.same_in_trees(left.path().string(), right.path().string(), asked);
    for (std::size_t k = 0; k < rels.size(); ++k) EXPECT_EQ(asked[k].same, expected[k]) << rels[k];
  }
}

}  // namespace
