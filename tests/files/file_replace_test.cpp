// Replacing a file through a temporary file: where the bytes end up, what
// stays untouched when something fails, and what the saved file keeps.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../support/temp_dir.h"
#include "files/file_replace.h"

namespace {

namespace fs = std::filesystem;
using sidelane::files::FileReplacement;
using sidelane::test_support::TempDir;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every name under a folder, so that a left-over temporary file shows.
std::set<std::string> names_under(const fs::path& root) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) names.insert(entry.path().lexically_relative(root));
  return names;
}

std::expected<void, std::string> save(const std::string& path, const std::string& line) {
  auto out = FileReplacement::begin(path);
  if (!out) return std::unexpected(out.error());
  if (auto wrote = out->write(line + "\n"); !wrote) return wrote;
  return out->commit();
}

TEST(FileReplacement, TargetsThatCannotBeWritten) {
  TempDir dir;
  const fs::path root = dir.path();
  dir.write("folder/keep.txt", "keep\n");
  fs::create_symlink(root / "folder", root / "folder-link");
  fs::create_symlink(root / "loop-b", root / "loop-a");
  fs::create_symlink(root / "loop-a", root / "loop-b");
  dir.write("file.txt", "old\n");
  struct Case {
    std::string path;
    std::string cause;
  };
  const Case cases[] = {
      {(root / "missing/out.txt").string(), "No such file or directory"},
      {(root / "file.txt/out.txt").string(), "Not a directory"},
      {(root / "folder").string(), "Is a directory"},
      {(root / "folder-link").string(), "Is a directory"},
      {(root / "loop-a").string(), "Too many levels of symbolic links"},
  };
  const auto before = names_under(root);
  for (const Case& c : cases) {
    auto saved = save(c.path, "new");
    ASSERT_FALSE(saved.has_value()) << c.path;
    EXPECT_EQ(saved.error(), c.cause);
  }
  EXPECT_EQ(names_under(root), before);
  EXPECT_EQ(read_file(root / "file.txt"), "old\n");
}

// A link is written through: the file it leads to gets the new content and
// the link itself stays a link.
TEST(FileReplacement, WritesThroughSymbolicLinks) {
  TempDir dir;
  const fs::path root = dir.path();
  dir.write("real/target.txt", "old\n");
  fs::create_symlink("real/target.txt", root / "relative-link");       // relative to the link's folder
  fs::create_symlink(root / "relative-link", root / "link-to-link");  // a chain of two
  fs::create_directory(root / "sub");
  fs::create_symlink("../real/new.txt", root / "sub/dangling");        // leads to a file not made yet

  ASSERT_TRUE(save((root / "relative-link").string(), "one").has_value());
  EXPECT_EQ(read_file(root / "real/target.txt"), "one\n");
  ASSERT_TRUE(save((root / "link-to-link").string(), "two").has_value());
  EXPECT_EQ(read_file(root / "real/target.txt"), "two\n");
  ASSERT_TRUE(save((root / "sub/dangling").string(), "three").has_value());
  EXPECT_EQ(read_file(root / "real/new.txt"), "three\n");

  for (const char* link : {"relative-link", "link-to-link", "sub/dangling"}) EXPECT_TRUE(fs::is_symlink(root / link));
  EXPECT_EQ(names_under(root), (std::set<std::string>{"real", "real/target.txt", "real/new.txt", "relative-link",
                                                      "link-to-link", "sub", "sub/dangling"}));
}

TEST(FileReplacement, KeepsPermissionBitsOfAnExistingFile) {
  TempDir dir;
  const std::string path = dir.write("script.sh", "old\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  ASSERT_TRUE(save(path, "new").has_value());
  EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  EXPECT_EQ(read_file(path), "new\n");
}

TEST(FileReplacement, NewFileGetsTheUsualMode) {
  TempDir dir;
  const mode_t old_mask = ::umask(022);
  const std::string path = (dir.path() / "new.txt").string();
  auto saved = save(path, "x");
  ::umask(old_mask);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0644));
}

// Until commit the target is untouched; dropping the replacement (what every
// failed write does) removes the temporary file.
TEST(FileReplacement, NothingChangesBeforeCommit) {
  TempDir dir;
  const std::string path = dir.write("doc.txt", "old\n");
  {
    auto out = FileReplacement::begin(path);
    ASSERT_TRUE(out.has_value()) << out.error();
    ASSERT_TRUE(out->write("half of the new content").has_value());
    EXPECT_EQ(read_file(path), "old\n");
    EXPECT_EQ(names_under(dir.path()).size(), 2u);  // the target and the temporary file
  }
  EXPECT_EQ(read_file(path), "old\n");
  EXPECT_EQ(names_under(dir.path()), (std::set<std::string>{"doc.txt"}));
}

}  // namespace
