// The browser host's folder listing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../support/temp_dir.h"
#include "host/folder_listing.h"

namespace {

namespace fs = std::filesystem;
using sidelane::host::list_folder;
using sidelane::host::path_kind;
using sidelane::host::PathKind;
using sidelane::test_support::TempDir;

// Reduces each entry to its name and folder flag, so order and kinds are compared in one
// EXPECT_EQ.
std::vector<std::pair<std::string, bool>> names(const sidelane::host::FolderListing& listing) {
  std::vector<std::pair<std::string, bool>> out;
  for (const auto& e : listing.entries) out.emplace_back(e.name, e.is_dir);
  return out;
}

// Folders come first and then files, each group in byte order. Upper-case "A.txt" (0x41) therefore
// precedes "broken" and "c.txt". A link to a folder lists as a folder, and a dangling link lists
// as a file.
TEST(FolderListing, FoldersFirstThenFilesInByteOrder) {
  TempDir dir;
  fs::create_directories(dir.path() / "b");
  fs::create_directories(dir.path() / "a");
  dir.write("c.txt", "c");
  dir.write("A.txt", "A");
  fs::create_directory_symlink(dir.path() / "a", dir.path() / "link-to-a");
  fs::create_symlink(dir.path() / "gone", dir.path() / "broken");

  const auto listing = list_folder(dir.path().string());
  ASSERT_TRUE(listing) << listing.error();
  const std::vector<std::pair<std::string, bool>> want = {
      {"a", true}, {"b", true}, {"link-to-a", true}, {"A.txt", false}, {"broken", false}, {"c.txt", false}};
  EXPECT_EQ(names(*listing), want);
  EXPECT_EQ(listing->path, dir.path().string());
  // parent is the folder one level up; each entry's path is the listed folder joined with its real
  // name.
  EXPECT_EQ(listing->parent, dir.path().parent_path().string());
  EXPECT_EQ(listing->entries.front().path, (dir.path() / "a").string());
}

// A name whose bytes are not UTF-8 is shown with U+FFFD, as the folder
// comparison shows it, while its path keeps the real bytes: the two files
// below show alike, yet each path names its own file.
TEST(FolderListing, NamesThatAreNotUtf8ShowAsTextAndKeepTheirBytes) {
  TempDir dir;
  // "d\xff" and "x\xe9.txt" are names whose bytes are not valid UTF-8. "x\xEF\xBF\xBD.txt" is the
  // valid UTF-8 form of U+FFFD, so it already shows as its own bytes.
  fs::create_directories(dir.path() / "d\xff");
  dir.write("x\xe9.txt", "latin-1 name");
  dir.write("x\xEF\xBF\xBD.txt", "the name its text shows");
  const auto listing = list_folder(dir.path().string());
  ASSERT_TRUE(listing) << listing.error();
  struct Want {
    std::string name;
    std::string real;
    bool is_dir;
  };
  // The folder comes first. The two files show the same name and are ordered by their real bytes:
  // 0xE9 is below 0xEF, so x\xe9.txt comes before the other.
  const std::vector<Want> want{{"d\xEF\xBF\xBD", "d\xff", true},
                               {"x\xEF\xBF\xBD.txt", "x\xe9.txt", false},
                               {"x\xEF\xBF\xBD.txt", "x\xEF\xBF\xBD.txt", false}};
  ASSERT_EQ(listing->entries.size(), want.size());
  // Names that show alike come in the order of their bytes.
  for (std::size_t i = 0; i < want.size(); ++i) {
    const auto& entry = listing->entries[i];
    SCOPED_TRACE(want[i].real);
    EXPECT_EQ(entry.name, want[i].name);
    EXPECT_EQ(entry.path, (dir.path() / want[i].real).string());
    EXPECT_EQ(entry.is_dir, want[i].is_dir);
    // Every entry here is expected to be openable, including those with names that are not UTF-8.
    EXPECT_TRUE(entry.openable);
  }
}

// A trailing slash is dropped and "sub/../sub" comes back as "sub". "/" stays "/" and, as the last
// check shows, has no parent.
TEST(FolderListing, NormalisesThePathGiven) {
  TempDir dir;
  fs::create_directories(dir.path() / "sub");
  const struct {
    std::string given;
    std::string listed;
  } cases[] = {
      {(dir.path() / "sub").string() + "/", (dir.path() / "sub").string()},
      {(dir.path() / "sub" / ".." / "sub").string(), (dir.path() / "sub").string()},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    const auto listing = list_folder(c.given);
    ASSERT_TRUE(listing) << c.given << ": " << listing.error();
    EXPECT_EQ(listing->path, c.listed) << c.given;
  }
  EXPECT_FALSE(list_folder("/")->parent.has_value());
}

TEST(FolderListing, EmptyPathListsTheHomeFolder) {
  TempDir home;
  home.write("marker", "");
  const char* old = std::getenv("HOME");
  // The old value is copied before setenv, because the pointer getenv returned may not survive the
  // change.
  const std::string saved = old ? old : "";
  ::setenv("HOME", home.path().c_str(), 1);
  const auto listing = list_folder("");
  // HOME is put back before any ASSERT, so a failing assertion cannot return early and leave it
  // pointing at the deleted temp folder.
  if (old) ::setenv("HOME", saved.c_str(), 1);
  else ::unsetenv("HOME");
  ASSERT_TRUE(listing) << listing.error();
  EXPECT_EQ(listing->path, home.path().string());
}

// Each message is a fixed prefix followed by the path exactly as given. The kind tells a file
// apart from a missing path.
TEST(FolderListing, FailuresNameThePath) {
  TempDir dir;
  const auto file = dir.write("f.txt", "x");
  const auto missing = (dir.path() / "missing").string();
  EXPECT_EQ(list_folder(file).error(), "不是文件夹：" + file);
  EXPECT_EQ(list_folder(missing).error(), "找不到文件夹：" + missing);
  EXPECT_EQ(list_folder(file).error().kind, sidelane::FailureKind::NotAFolder);
  EXPECT_EQ(list_folder(missing).error().kind, sidelane::FailureKind::NotFound);
}

// The picker checks a typed path with path_kind before listing it: every
// kind is an answer, not a failure.
TEST(PathKind, NamesWhatAPathIs) {
  // path_kind normalises the path as list_folder does and follows links, so a link to a folder is
  // Folder. A dangling link, a missing name and a path below a file are all Missing, never an
  // error.
  TempDir dir;
  fs::create_directories(dir.path() / "sub");
  const auto file = dir.write("f.txt", "x");
  fs::create_directory_symlink(dir.path() / "sub", dir.path() / "link-to-sub");
  fs::create_symlink(dir.path() / "gone", dir.path() / "broken");
  const std::string base = dir.path().string();
  const struct {
    std::string given;
    std::string path;
    PathKind kind;
  } cases[] = {
      {base + "/sub/", base + "/sub", PathKind::Folder},
      {base + "/sub/../f.txt", file, PathKind::File},
      {base + "/link-to-sub", base + "/link-to-sub", PathKind::Folder},
      {base + "/broken", base + "/broken", PathKind::Missing},
      {base + "/missing.txt", base + "/missing.txt", PathKind::Missing},
      {file + "/under-a-file", file + "/under-a-file", PathKind::Missing},
  };
  for (const auto& c : cases) {
    const auto check = path_kind(c.given);
    ASSERT_TRUE(check) << c.given << ": " << check.error();
    EXPECT_EQ(check->path, c.path) << c.given;
    EXPECT_EQ(check->kind, c.kind) << c.given;
  }
}

}  // namespace
