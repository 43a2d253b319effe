// The open folders on one path below a root, each opened relative to the
// one above it: the kernel then resolves one name per folder instead of the
// whole path from the root each time, and a folder whose part of the path
// became a symbolic link since it was listed is not entered.
//
//   FolderChain chain;
//   int fd = chain.open("/data/left", "src/util");   // opens /data/left, src, util
//   fd = chain.open("/data/left", "src/io");         // closes util, opens io in src
//
// Walking in depth-first or path order, a folder's parent is mostly open
// already. For one thread at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sidelane::dir {

class FolderChain {
 public:
  // Folders held open at most; deeper ones are opened by the rest of their
  // path from the deepest held.
  static constexpr std::size_t MAX_OPEN = 32;

  FolderChain() = default;
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;
  ~FolderChain() { close_from(0); }

  // root/rel's descriptor (rel "" is the root), owned by the chain and valid
  // until the next call; -1 with errno set when it cannot be opened. The
  // root itself is opened following links, the folders below it are not,
  // however deep.
  int open(const std::string& root, std::string_view rel);

 private:
  struct Open {
    std::string rel;  // relative to the root, "" for the root
    int fd = -1;
  };
  void close_from(std::size_t depth);

  std::string m_root;
  std::vector<Open> m_open;  // [0] the root, each next one a folder inside the one before
  int m_deep = -1;           // a folder below the deepest held one
};

}  // namespace sidelane::dir
