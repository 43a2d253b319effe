#include "dir/hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "dir/dir_types.h"

namespace sidelane::dir {
namespace {

// Opens a file for reading its bytes: non-blocking, so that a FIFO put in
// place of a file after the walk cannot hang the open, and refused unless it
// is a regular file. -1 on any failure; st receives the file's status.
int open_regular(int at, const char* path, LinkPolicy links, struct stat& st) {
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (links == LinkPolicy::NoFollow) flags |= O_NOFOLLOW;
  const int fd = ::openat(at, path, flags);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads into buffer until want bytes are in, the file ends, or (after at
// least one read) enough bytes are in; the byte count, or -1 on a read error.
ssize_t fill(int fd, char* buffer, std::size_t want, std::size_t enough) {
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
    if (got >= want || got >= enough) break;
  }
  return static_cast<ssize_t>(got);
}

// Closes both descriptors however the comparison ends.
struct ClosePair {
  int left;
  int right;
  ~ClosePair() {
    if (left >= 0) ::close(left);
    if (right >= 0) ::close(right);
  }
};

}  // namespace

ContentComparer::ContentComparer() : m_left(CONTENT_BLOCK_SIZE), m_right(CONTENT_BLOCK_SIZE) {}

ContentComparer::~ContentComparer() {
  for (const Folder* f : {&m_left_folder, &m_right_folder}) {
    if (f->fd >= 0) ::close(f->fd);
  }
}

std::optional<bool> ContentComparer::same_files(const char* left, const char* right) {
  return same_at(AT_FDCWD, left, AT_FDCWD, right);
}

int ContentComparer::folder_of(Folder& folder, const std::string& root, const std::string& rel, const char*& name) {
  const std::size_t slash = rel.rfind('/');
  const std::string_view dir = slash == std::string::npos ? std::string_view() : std::string_view(rel).substr(0, slash);
  name = rel.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  if (folder.fd >= 0 && root == folder.root && dir == folder.rel) return folder.fd;
  if (folder.fd >= 0) ::close(folder.fd);
  folder.root = root;
  folder.rel = dir;
  std::string path = root;
  if (!dir.empty()) {
    if (!path.empty() && path.back() != '/') path += '/';
    path += dir;
  }
  folder.fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  return folder.fd;
}

std::optional<bool> ContentComparer::same_in_tree(const std::string& left_root, const std::string& left_rel,
                                                  const std::string& right_root, const std::string& right_rel) {
  const char* left_name = nullptr;
  const char* right_name = nullptr;
  const int left_dir = folder_of(m_left_folder, left_root, left_rel, left_name);
  if (left_dir < 0) return std::nullopt;
  const int right_dir = folder_of(m_right_folder, right_root, right_rel, right_name);
  if (right_dir < 0) return std::nullopt;
  return same_at(left_dir, left_name, right_dir, right_name);
}

std::optional<bool> ContentComparer::same_at(int left_dir, const char* left, int right_dir, const char* right) {
  struct stat ls {};
  struct stat rs {};
  const int l = open_regular(left_dir, left, LinkPolicy::NoFollow, ls);
  if (l < 0) return std::nullopt;
  const int r = open_regular(right_dir, right, LinkPolicy::NoFollow, rs);
  if (r < 0) {
    ::close(l);
    return std::nullopt;
  }
  return same_open(l, ls, r, rs);
}

std::optional<bool> ContentComparer::same_open(int left_fd, const struct stat& ls, int right_fd,
                                               const struct stat& rs) {
  const ClosePair closing{left_fd, right_fd};
  // Files of different sizes differ; neither needs reading.
  if (ls.st_size != rs.st_size) return false;
  const auto size = static_cast<std::size_t>(ls.st_size);
  const std::size_t capacity = m_left.size();
  // The first block asks for one byte more than the size: a file that gives
  // exactly its size has ended, which saves a second read per small file.
  // Reads go on to the end of the file whatever its size said.
  std::size_t want = std::min(capacity, size + 1);
  std::size_t enough = size < capacity ? size : capacity;
  for (;;) {
    const ssize_t l = fill(left_fd, m_left.data(), want, enough);
    const ssize_t r = fill(right_fd, m_right.data(), want, enough);
    if (l < 0 || r < 0) return std::nullopt;
    if (l != r || std::memcmp(m_left.data(), m_right.data(), static_cast<std::size_t>(l)) != 0) return false;
    if (static_cast<std::size_t>(l) < want) return true;  // both ended here
    want = capacity;
    enough = capacity;
  }
}

}  // namespace sidelane::dir
