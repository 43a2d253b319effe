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

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <string>
#include <vector>

#include "dir/content_ring.h"
#include "dir/dir_types.h"
#include "dir/folder_chain.h"

namespace sidelane::dir {

// Compares pairs of files with reused buffers; for one thread at a time.
class ContentComparer {
 public:
  // How many files are opened, read and closed at a time.
  enum class Batching { Ring, OneByOne };

  // Ring: through io_uring where the kernel offers it, one by one elsewhere.
  explicit ContentComparer(Batching batching = Batching::Ring);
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

  // A pair for same_in_trees, and its answer.
  struct TreePair {
    const std::string* left_rel = nullptr;
    const std::string* right_rel = nullptr;
    std::optional<bool> same;  // as same_in_tree gives it
    // The two sizes the folder listing showed, when known. Two non-empty
    // files are then read at once, without asking first what they are: a
    // read that does not end exactly at the listed size (a file that
    // changed, or was swapped for a pipe or a device) is checked as
    // same_in_tree would.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> listed_sizes;
  };
  // same_in_tree for every pair. Neighbours in the same two folders (a queue
  // sorted by path) have their files opened, read and closed together, with
  // a few kernel entries for all of them.
  void same_in_trees(const std::string& left_root, const std::string& right_root, std::span<TreePair> pairs);

 private:
  // One side's open folder, and the open folders above it.
  struct Folder {
    std::string root;
    std::string rel;  // relative to root
    int fd = -1;      // owned by chain
    FolderChain chain;
  };
  // The folder of root/rel (from_above: the folder above that one), opened
  // unless it is the one already open, and the file's name in it ("leaf/name"
  // from above); -1 when it cannot be opened.
  static int folder_of(Folder& folder, const std::string& root, const std::string& rel, bool from_above,
                       const char*& name);
  // same_at for pairs[k], named names[k] in the two folders, in batches.
  void same_in_folders(int left_dir, int right_dir, std::span<TreePair> pairs);
  // Opens left in left_dir and right in right_dir (AT_FDCWD: as given) and
  // compares them.
  std::optional<bool> same_at(int left_dir, const char* left, int right_dir, const char* right);
  // Both files, opened, with the status their opening took; closes them.
  std::optional<bool> same_open(int left_fd, const struct stat& ls, int right_fd, const struct stat& rs);
  // Both files, opened and still open: their status first, then their bytes
  // from the start.
  std::optional<bool> same_checked(int left_fd, int right_fd);
  // Whether two open files of this size hold the same bytes, read from
  // where they stand to their ends.
  std::optional<bool> same_bytes(int left_fd, int right_fd, std::size_t size);

  // A read buffer left uninitialised: only the pages reads reach are ever
  // touched (and faulted in).
  struct Block {
    std::unique_ptr<char[]> bytes = std::make_unique_for_overwrite<char[]>(CONTENT_BLOCK_SIZE);
    [[nodiscard]] char* data() const { return bytes.get(); }
    [[nodiscard]] static constexpr std::size_t size() { return CONTENT_BLOCK_SIZE; }
  };
  Block m_left;
  Block m_right;
  Folder m_left_folder;
  Folder m_right_folder;
  std::unique_ptr<ContentRing> m_ring;  // null: one by one
  // Reused by same_in_folders.
  std::vector<std::pair<const char*, const char*>> m_names;
  std::vector<ContentRing::Open> m_opens;
  std::vector<ContentRing::Read> m_reads;
  std::vector<int> m_fds;
};

}  // namespace sidelane::dir
