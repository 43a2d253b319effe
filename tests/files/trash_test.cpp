// Moving items into a stand-in trash: where they go, the record beside
// them, names already taken, and what is refused with the item left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../support/temp_dir.h"
#include "files/trash.h"

namespace {

namespace fs = std::filesystem;
using sidelane::FailureKind;
using sidelane::files::move_to_trash;
using sidelane::test_support::TempDir;

// Returns the whole file as bytes, binary mode keeping line ends as they are.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Three moves go into one trash that does not exist yet. The third item has the same name as the
// first but comes from another root, so it gets ".2".
TEST(Trash, MovesItemsWithARecordOfWhereTheyWere) {
  TempDir tmp;
  const fs::path root = tmp.path() / "tree";
  const std::string trash = (tmp.path() / "data" / "Trash").string();  // made on first use
  tmp.write("tree/a b%.txt", "one");
  tmp.write("tree/sub/deep/x.txt", "two");
  tmp.write("other/a b%.txt", "three");
  struct Row {
    fs::path root;
    std::string rel;
    std::string trashed;  // the name it gets in the trash
  };
  // The rows run in order: the third row expects "a b%.txt.2" only because the first row already
  // took "a b%.txt" under files/.
  for (const Row& row : {Row{root, "a b%.txt", "a b%.txt"}, Row{root, "sub", "sub"},
                         Row{tmp.path() / "other", "a b%.txt", "a b%.txt.2"}}) {
    auto trashed = move_to_trash(row.root.string(), row.rel, trash);
    ASSERT_TRUE(trashed) << trashed.error().message;
    EXPECT_EQ(*trashed, row.trashed);
    // symlink_status is used so that a link left at the old place would still count as present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(row.root / row.rel)));
    EXPECT_TRUE(fs::exists(fs::path(trash) / "files" / row.trashed));
    const std::string record = read_all(fs::path(trash) / "info" / (row.trashed + ".trashinfo"));
    // The expected Path value percent-escapes spaces and percent signs. Each replacement inserts
    // three characters, and the search skips past them so that the "%" of a new "%25" is not
    // escaped again. For example, "a b%.txt" becomes "a%20b%25.txt".
    std::string escaped = (row.root / row.rel).string();
    for (std::size_t at = 0; (at = escaped.find_first_of(" %", at)) != std::string::npos; at += 3)
      escaped.replace(at, 1, escaped[at] == ' ' ? "%20" : "%25");
    // Only the start of the record is compared, because the deletion date after it changes from
    // run to run.
    EXPECT_TRUE(record.starts_with("[Trash Info]\nPath=" + escaped + "\nDeletionDate=")) << record;
  }
  // A folder moves whole, with what lies below it.
  EXPECT_EQ(read_all(fs::path(trash) / "files" / "sub" / "deep" / "x.txt"), "two");
  EXPECT_EQ(read_all(fs::path(trash) / "files" / "a b%.txt.2"), "three");
  // Only the permission bits are compared: the info folder must be exactly owner read, write and
  // search.
  EXPECT_EQ(fs::status(fs::path(trash) / "info").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(Trash, RefusalsLeaveTheItemWhereItIs) {
  TempDir tmp;
  const fs::path root = tmp.path() / "tree";
  const std::string trash = (tmp.path() / "Trash").string();
  tmp.write("tree/real/file.txt", "x");
  tmp.write("outside/file.txt", "y");
  fs::create_directory_symlink(tmp.path() / "outside", root / "link");
  struct Row {
    std::string rel;
    FailureKind kind;
  };
  // A missing item gives NotFound. A path through a link inside the root, and a path that climbs
  // out with "..", both give CannotWrite.
  for (const Row& row : {Row{"missing.txt", FailureKind::NotFound}, Row{"link/file.txt", FailureKind::CannotWrite},
                         Row{"../outside/file.txt", FailureKind::CannotWrite}}) {
    auto trashed = move_to_trash(root.string(), row.rel, trash);
    ASSERT_FALSE(trashed) << row.rel;
    EXPECT_EQ(trashed.error().kind, row.kind) << row.rel << ": " << trashed.error().message;
  }
  // The file that the refused paths led to is untouched.
  EXPECT_TRUE(fs::exists(tmp.path() / "outside" / "file.txt"));
  // A link is trashed itself; what it leads to stays.
  ASSERT_TRUE(move_to_trash(root.string(), "link", trash));
  // is_symlink on the trashed entry shows that the link itself moved, not the folder it names.
  EXPECT_TRUE(fs::is_symlink(fs::path(trash) / "files" / "link"));
  EXPECT_TRUE(fs::exists(tmp.path() / "outside" / "file.txt"));
  // No record is left behind by a refused move.
  EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(trash) / "info"), fs::directory_iterator()), 1);
}

// This test skips where /dev/shm is absent or shares a device with the temporary folder, since a
// move within one filesystem would be allowed there.
TEST(Trash, AnotherFilesystemIsRefused) {
  TempDir tmp;
  if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
  struct stat a {}, b {};
  ::stat(tmp.path().c_str(), &a);
  ::stat("/dev/shm", &b);
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm is on the same filesystem";
  tmp.write("tree/x.txt", "x");
  // The trash name carries the process id so that concurrent runs do not share it.
  auto trashed = move_to_trash((tmp.path() / "tree").string(), "x.txt", "/dev/shm/sidelane-trash-test-" + std::to_string(::getpid()));
  ASSERT_FALSE(trashed);
  EXPECT_EQ(trashed.error().kind, FailureKind::CannotWrite);
  EXPECT_TRUE(fs::exists(tmp.path() / "tree" / "x.txt"));
  std::error_code ec;
  // Cleanup takes an error_code, so a failure to remove the trash does not throw.
  fs::remove_all("/dev/shm/sidelane-trash-test-" + std::to_string(::getpid()), ec);
}

}  // namespace
