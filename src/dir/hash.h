// Content checks of the folder comparison: whether two files hold the same
// bytes, decided by reading both in step and stopping at the first
// difference (no digest: one read of each file at most, and none past the
// first differing block).
//
//   ContentComparer c;                         // one per thread: reuses its buffers
//   auto same = c.same_files("/a/x.bin", "/b/x.bin");  // nullopt: unreadable
//   auto s = c.same_in_tree("/a", "d/x.bin", "/b", "d/x.bin");
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

namespace sidelane::dir {

enum class LinkPolicy { Follow, NoFollow };

// Compares pairs of files with reused buffers; for one thread at a time.
class ContentComparer {
 public:
  ContentComparer();
  ~ContentComparer();
  ContentComparer(const ContentComparer&) = delete;
  ContentComparer& operator=(const ContentComparer&) = delete;

  // Whether two regular files hold the same bytes; nothing when either
  // cannot be opened or read or is not a regular file (FIFOs, sockets and
  // devices are never read: they could block or never end). A final
  // symbolic link is not followed.
  [[nodiscard]] std::optional<bool> same_files(const char* left, const char* right);

  // The same for left_root/left_rel and right_root/right_rel. Files are
  // opened relative to their folder, which stays open while the next files
  // are in the same folder: a queue sorted by path then resolves each folder
  // once instead of once per file.
  [[nodiscard]] std::optional<bool> same_in_tree(const std::string& left_root, const std::string& left_rel,
                                                 const std::string& right_root, const std::string& right_rel);

 private:
  // One side's open folder.
  struct Folder {
    std::string root;
    std::string rel;  // relative to root
    int fd = -1;
  };
  // The folder of root/rel, opened unless it is the one already open, and
  // the file's name in it; -1 when it cannot be opened.
  static int folder_of(Folder& folder, const std::string& root, const std::string& rel, const char*& name);
  // Opens left in left_dir and right in right_dir (AT_FDCWD: as given) and
  // compares them.
  std::optional<bool> same_at(int left_dir, const char* left, int right_dir, const char* right);
  // Both files, opened, with the status their opening took; closes them.
  std::optional<bool> same_open(int left_fd, const struct stat& ls, int right_fd, const struct stat& rs);

  std::vector<char> m_left;
  std::vector<char> m_right;
  Folder m_left_folder;
  Folder m_right_folder;
};

}  // namespace sidelane::dir
