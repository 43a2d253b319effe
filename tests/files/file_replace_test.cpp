// Replacing a file through a temporary file: where the bytes end up, what
// stays untouched when something fails, and what the saved file keeps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "../support/temp_dir.h"
#include "files/file_replace.h"
#include "files/private_folders.h"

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

// The modes of new folders: created private, whatever the umask allows.
TEST(PrivateFolders, EveryCreatedLevelIsPrivateAndExistingOnesStayAsTheyAre) {
  TempDir dir;
  fs::create_directory(dir.path() / "shared");
  fs::permissions(dir.path() / "shared", static_cast<fs::perms>(0755));
  const mode_t old_mask = ::umask(0);
  const auto made = sidelane::files::create_private_folders(dir.path() / "shared" / "a" / "b" / "");
  ::umask(old_mask);
  ASSERT_FALSE(made) << made.message();
  EXPECT_EQ(fs::status(dir.path() / "shared").permissions(), static_cast<fs::perms>(0755));
  EXPECT_EQ(fs::status(dir.path() / "shared" / "a").permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(dir.path() / "shared" / "a" / "b").permissions(), fs::perms::owner_all);
  EXPECT_FALSE(sidelane::files::create_private_folders(dir.path() / "shared" / "a"));  // already there
}

TEST(FileReplacement, SetIdBitsDoNotCarryOverToNewContent) {
  TempDir dir;
  const std::string path = dir.write("tool", "old\n");
  ::chmod(path.c_str(), 06755);
  ASSERT_TRUE(save(path, "new").has_value());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

// A pipe, socket or device is never replaced by a regular file of its name
// (as root, a save to /dev/null would otherwise replace the device).
TEST(FileReplacement, SpecialFilesAreRefusedAndLeftInPlace) {
  TempDir dir;
  const fs::path fifo = dir.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir.path() / "null-link");
  for (const fs::path& target : {fifo, dir.path() / "null-link"}) {
    auto saved = save(target.string(), "x");
    ASSERT_FALSE(saved.has_value()) << target;
    EXPECT_EQ(saved.error(), "不是文件");
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  EXPECT_EQ(names_under(dir.path()), (std::set<std::string>{"pipe", "null-link"}));
}

// Temporary files of saves that were killed are removed by the next save of
// the same target; one whose save still runs (it holds the file's lock) is not.
TEST(FileReplacement, TheNextSaveRemovesTemporaryFilesOfKilledSaves) {
  TempDir dir;
  const std::string path = dir.write("doc.txt", "old\n");
  const fs::path abandoned = dir.path() / ".doc.txt.0123456789abcdef.tmp";
  const fs::path in_progress = dir.path() / ".doc.txt.fedcba9876543210.tmp";
  const fs::path other_target = dir.path() / ".other.txt.0123456789abcdef.tmp";
  const fs::path look_alike = dir.path() / ".doc.txt.not-random.tmp";
  for (const fs::path& p : {abandoned, in_progress, other_target, look_alike}) std::ofstream(p) << "partial";
  const int held = ::open(in_progress.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  ASSERT_TRUE(save(path, "new").has_value());
  ::close(held);
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(names_under(dir.path()),
            (std::set<std::string>{"doc.txt", in_progress.filename(), other_target.filename(), look_alike.filename()}));
}

// In a sticky folder that everyone may write (like /tmp), another user's
// link must not redirect a save onto the user's own file: it is followed
// only when it belongs to the user or to the folder's owner, as the kernel
// itself follows such links. Elsewhere links are followed as always.
TEST(FileReplacement, LinksInSharedStickyFoldersFollowTheKernelsRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links and folders other owners";
  constexpr uid_t FOLDER_OWNER = 65533;
  constexpr uid_t STRANGER = 65534;
  struct Case {
    const char* name;
    mode_t folder_mode;
    uid_t link_owner;
    bool followed;
  };
  const Case cases[] = {
      {"a stranger's link in a shared sticky folder", 01777, STRANGER, false},
      {"the user's own link there", 01777, 0, true},
      {"the folder owner's link there", 01777, FOLDER_OWNER, true},
      {"a stranger's link in a sticky folder others cannot write", 01755, STRANGER, true},
      {"a stranger's link in a shared folder without the sticky bit", 0777, STRANGER, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string victim = dir.write("home/.bashrc", "mine\n");
    const fs::path shared = dir.path() / "tmp";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), FOLDER_OWNER, FOLDER_OWNER), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
    const fs::path link = shared / "r.html";
    fs::create_symlink(victim, link);
    ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);

    auto saved = save(link.string(), "report");
    if (c.followed) {
      ASSERT_TRUE(saved.has_value()) << saved.error();
      EXPECT_EQ(read_file(victim), "report\n");
    } else {
      ASSERT_FALSE(saved.has_value());
      EXPECT_EQ(saved.error(), "拒绝跟随他人放在共享文件夹中的符号链接 " + link.string());
      EXPECT_EQ(read_file(victim), "mine\n");
      EXPECT_TRUE(fs::is_symlink(link));
    }
  }
}

// The same rule for a link at any part of the path, not only the last: a
// stranger's link to the user's home in /tmp must not carry a save of
// /tmp/d/notes/x.txt into the home.
TEST(FileReplacement, PlantedLinksAnywhereOnThePathAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give links and folders other owners";
  constexpr uid_t FOLDER_OWNER = 65533;
  constexpr uid_t STRANGER = 65534;
  TempDir dir;
  const fs::path home = dir.path() / "home";
  const std::string victim = dir.write("home/notes/x.txt", "mine\n");
  const fs::path shared = dir.path() / "tmp";
  for (const fs::path& folder : {shared, shared / "inner"}) {
    fs::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), FOLDER_OWNER, FOLDER_OWNER), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
  }
  const auto plant = [](const fs::path& target, const fs::path& link, uid_t owner) {
    fs::create_symlink(target, link);
    ASSERT_EQ(::lchown(link.c_str(), owner, owner), 0);
  };
  plant(home, shared / "d", STRANGER);
  plant(home / "notes", shared / "inner/e", STRANGER);
  plant(home / "notes/x.txt", shared / "x.txt", STRANGER);
  plant(shared / "d", home / "hop", 0);  // the user's own link, leading through a planted one
  plant(home, shared / "mine", 0);

  struct Case {
    const char* name;
    const char* working_folder;  // relative to the test folder; null: stays
    std::string path;
    std::string refused_link;  // empty: followed
  };
  const Case cases[] = {
      {"the first part", "tmp", "d/notes/x.txt", "d"},
      {"a middle part, the path relative", ".", "tmp/d/notes/x.txt", "tmp/d"},
      {"a middle part", nullptr, (shared / "d/notes/x.txt").string(), (shared / "d").string()},
      {"a middle part two folders down", nullptr, (shared / "inner/e/x.txt").string(), (shared / "inner/e").string()},
      {"the last part", nullptr, (shared / "x.txt").string(), (shared / "x.txt").string()},
      {"a link on the way to which the user's link leads", nullptr, (home / "hop/notes/x.txt").string(),
       (shared / "d").string()},
      {"the user's own link in the middle", nullptr, (shared / "mine/notes/x.txt").string(), ""},
  };
  const fs::path started_in = fs::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.working_folder) fs::current_path(dir.path() / c.working_folder);
    auto saved = save(c.path, "report");
    fs::current_path(started_in);
    if (c.refused_link.empty()) {
      ASSERT_TRUE(saved.has_value()) << saved.error();
      EXPECT_EQ(read_file(victim), "report\n");
    } else {
      ASSERT_FALSE(saved.has_value());
      EXPECT_EQ(saved.error(), "拒绝跟随他人放在共享文件夹中的符号链接 " + c.refused_link);
      EXPECT_EQ(read_file(victim), "mine\n");
    }
  }
}

// The group of a saved file stays where the saver may give the new file that
// group; where not, the group bits are cleared instead of handing them to
// the saver's own group.
TEST(FileReplacement, KeepsTheGroupOrClearsItsBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand files to other groups and users";
  constexpr gid_t TEAM = 65533;
  constexpr uid_t SAVER = 65534;  // not a member of TEAM
  TempDir dir;
  const std::string kept = dir.write("kept.txt", "old\n");
  ASSERT_EQ(::chown(kept.c_str(), 0, TEAM), 0);
  ASSERT_EQ(::chmod(kept.c_str(), 0660), 0);
  ASSERT_TRUE(save(kept, "new").has_value());
  struct stat st {};
  ASSERT_EQ(::stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, TEAM);
  EXPECT_EQ(st.st_mode & 07777, 0660u);

  // A saver outside the group, in a child that gives up root.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0711), 0);
  const fs::path own = dir.path() / "saver";
  fs::create_directory(own);
  ASSERT_EQ(::chown(own.c_str(), SAVER, SAVER), 0);
  const std::string lost = dir.write("saver/lost.txt", "old\n");
  ASSERT_EQ(::chown(lost.c_str(), SAVER, TEAM), 0);
  ASSERT_EQ(::chmod(lost.c_str(), 0664), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool dropped = ::setgroups(0, nullptr) == 0 && ::setgid(SAVER) == 0 && ::setuid(SAVER) == 0;
    ::_exit(dropped && save(lost, "new").has_value() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_EQ(::stat(lost.c_str(), &st), 0);
  EXPECT_EQ(read_file(lost), "new\n");
  EXPECT_EQ(st.st_gid, SAVER);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
}

std::optional<std::string> attribute_of(const std::string& path, const char* name) {
  std::vector<char> value(4096);
  const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (n < 0) return std::nullopt;
  return std::string(value.data(), static_cast<std::size_t>(n));
}

// An access ACL in the kernel's form: a version, then (tag, permissions, id)
// entries in tag order.
std::string access_acl(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries) {
  std::string out;
  const auto put = [&](auto value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); };
  put(std::uint32_t{2});
  for (const auto& [tag, perm, id] : entries) {
    put(tag);
    put(perm);
    put(id);
  }
  return out;
}

// A saved file keeps its access ACL and user attributes; a folder's default
// ACL does not add entries the old file did not have.
TEST(FileReplacement, KeepsExtendedAttributesAndTheAccessAcl) {
  TempDir dir;
  const std::string path = dir.write("shared.txt", "old\n");
  const std::string plain = dir.write("plain.txt", "old\n");
  if (::setxattr(path.c_str(), "user.origin", "mail", 4, 0) != 0)
    GTEST_SKIP() << "the test folder's file system keeps no user extended attributes: " << std::strerror(errno);
  constexpr std::uint32_t NO_ID = 0xFFFFFFFF;
  // Owner rw, user 65533 rw, owning group nothing, mask rw, others nothing.
  const std::string acl = access_acl({{0x01, 6, NO_ID}, {0x02, 6, 65533}, {0x04, 0, NO_ID}, {0x10, 6, NO_ID},
                                      {0x20, 0, NO_ID}});
  if (::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "the test folder's file system keeps no ACLs: " << std::strerror(errno);
  const auto acl_before = attribute_of(path, "system.posix_acl_access");
  // A default ACL on the folder, which a new file there inherits.
  const std::string inherited = access_acl({{0x01, 6, NO_ID}, {0x02, 6, 65532}, {0x04, 4, NO_ID}, {0x10, 6, NO_ID},
                                            {0x20, 0, NO_ID}});
  ASSERT_EQ(::setxattr(dir.path().c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0), 0);

  ASSERT_TRUE(save(path, "new").has_value());
  ASSERT_TRUE(save(plain, "new").has_value());
  EXPECT_EQ(read_file(path), "new\n");
  EXPECT_EQ(attribute_of(path, "user.origin"), std::optional<std::string>("mail"));
  EXPECT_EQ(attribute_of(path, "system.posix_acl_access"), acl_before);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);  // the group bits show the mask
  EXPECT_EQ(attribute_of(plain, "system.posix_acl_access"), std::nullopt);
}

}  // namespace
