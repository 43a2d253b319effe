#include "dir/folder_chain.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "../support/temp_dir.h"
#include "tree_builder.h"

namespace {

namespace fs = std::filesystem;
using sidelane::dir::FolderChain;
using sidelane::test_support::put_dir;
using sidelane::test_support::TempDir;

// Whether fd is the folder at path.
bool is_folder(int fd, const fs::path& path) {
  struct stat by_fd {};
  struct stat by_path {};
  return fd >= 0 && ::fstat(fd, &by_fd) == 0 && ::stat(path.c_str(), &by_path) == 0 &&
         by_fd.st_ino == by_path.st_ino && by_fd.st_dev == by_path.st_dev;
}

// One chain asked for folders in every order a walk or a sorted queue asks:
// deeper, sideways, back up, across roots, and after a failure.
TEST(FolderChain, OpensEachFolderWhereverTheLastOneWas) {
  TempDir one;
  TempDir two;
  for (const char* rel : {"a/b/c", "a/b/d", "a/e", "f"}) put_dir(one.path(), rel);
  put_dir(two.path(), "a/b");
  fs::create_directory_symlink(one.path() / "a", one.path() / "link");
  struct Step {
    const TempDir* root;
    const char* rel;
    bool opens;
  };
  const Step steps[] = {
      {&one, "", true},        {&one, "a/b/c", true},  {&one, "a/b/d", true},  {&one, "a/b", true},
      {&one, "a/e", true},     {&one, "f", true},      {&one, "a/b/c", true},  {&two, "a/b", true},
      {&one, "a/missing", false}, {&one, "a/b/d", true}, {&one, "link", false}, {&one, "link/b", false},
      {&one, "a", true},
  };
  FolderChain chain;
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.root == &one ? "one/" : "two/") + s.rel);
    const int fd = chain.open(s.root->path().string(), s.rel);
    if (s.opens) EXPECT_TRUE(is_folder(fd, s.root->path() / s.rel));
    else EXPECT_EQ(fd, -1);
  }
}

// Past the folders it holds open, the rest of the path is opened at once,
// and still no link on it is followed.
TEST(FolderChain, FoldersDeeperThanItHoldsOpen) {
  TempDir root;
  std::string rel;
  for (std::size_t i = 0; i < FolderChain::MAX_OPEN + 10; ++i) rel += (i ? "/d" : "d");
  put_dir(root.path(), rel + "/x");
  put_dir(root.path(), rel + "/y");
  std::string deep_link = rel.substr(0, 2 * (FolderChain::MAX_OPEN + 4)) + "link";
  fs::create_directory_symlink(root.path() / rel, root.path() / deep_link);
  FolderChain chain;
  for (const std::string& folder : {rel + "/x", rel + "/y", std::string("d/d"), rel})
    EXPECT_TRUE(is_folder(chain.open(root.path().string(), folder), root.path() / folder)) << folder.size();
  EXPECT_EQ(chain.open(root.path().string(), deep_link + "/x"), -1);
  EXPECT_EQ(chain.open(root.path().string(), deep_link), -1);
}

}  // namespace
