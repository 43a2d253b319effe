#include "dir/hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "dir/dir_types.h"
#include "files/regular_file.h"

namespace sidelane::dir {
namespace {

// A regular file opened for reading its bytes; -1 on any failure (FIFOs,
// sockets and devices included); st receives the file's status. Relative to
// a folder, no link is followed anywhere on the way ("leaf/name"); a whole
// path (AT_FDCWD) only has its final link refused.
int open_regular(int at, const char* path, struct stat& st) {
  const auto fd =
      files::open_regular_file(at, path, at == AT_FDCWD ? files::FollowLinks::No : files::FollowLinks::None, st);
  return fd ? *fd : -1;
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

// Files below this size are read through the ring, all of a batch at once;
// larger ones are read one by one, a block at a time.
constexpr std::size_t RING_READ_MAX = 64 * 1024;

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

ContentComparer::ContentComparer(Batching batching)
    : m_ring(batching == Batching::Ring ? ContentRing::create() : nullptr) {}

ContentComparer::~ContentComparer() = default;

std::optional<bool> ContentComparer::same_files(const char* left, const char* right) {
  return same_at(AT_FDCWD, left, AT_FDCWD, right);
}

namespace {

// The folder part of a relative path ("" at the top).
std::string_view folder_part(std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
}

}  // namespace

int ContentComparer::folder_of(Folder& folder, const std::string& root, const std::string& rel, bool from_above,
                               const char*& name) {
  std::string_view dir = folder_part(rel);
  if (from_above) dir = folder_part(dir);
  name = rel.c_str() + (dir.empty() ? 0 : dir.size() + 1);
  if (folder.fd >= 0 && root == folder.root && dir == folder.rel) return folder.fd;
  folder.root = root;
  folder.rel = dir;
  folder.fd = folder.chain.open(root, dir);
  return folder.fd;
}

std::optional<bool> ContentComparer::same_in_tree(const std::string& left_root, const std::string& left_rel,
                                                  const std::string& right_root, const std::string& right_rel) {
  const char* left_name = nullptr;
  const char* right_name = nullptr;
  const int left_dir = folder_of(m_left_folder, left_root, left_rel, false, left_name);
  if (left_dir < 0) return std::nullopt;
  const int right_dir = folder_of(m_right_folder, right_root, right_rel, false, right_name);
  if (right_dir < 0) return std::nullopt;
  return same_at(left_dir, left_name, right_dir, right_name);
}

void ContentComparer::same_in_trees(const std::string& left_root, const std::string& right_root,
                                    std::span<TreePair> pairs) {
  std::size_t i = 0;
  while (i < pairs.size()) {
    // The neighbours in the same two folders.
    const std::string_view left_folder = folder_part(*pairs[i].left_rel);
    const std::string_view right_folder = folder_part(*pairs[i].right_rel);
    std::size_t end = i + 1;
    while (end < pairs.size() && folder_part(*pairs[end].left_rel) == left_folder &&
           folder_part(*pairs[end].right_rel) == right_folder)
      ++end;
    // A lone pair read through the ring is opened from the folders above
    // its own ("leaf/name"), links refused on the way: opening and closing
    // its two folders would cost more than the pair itself.
    const bool from_above = end == i + 1 && m_ring && pairs[i].listed_sizes && !left_folder.empty() &&
                            !right_folder.empty();
    m_names.clear();
    const char* left_name = nullptr;
    const char* right_name = nullptr;
    const int left_dir = folder_of(m_left_folder, left_root, *pairs[i].left_rel, from_above, left_name);
    const int right_dir =
        left_dir < 0 ? -1 : folder_of(m_right_folder, right_root, *pairs[i].right_rel, from_above, right_name);
    if (right_dir < 0) {
      for (std::size_t k = i; k < end; ++k) pairs[k].same = std::nullopt;
      i = end;
      continue;
    }
    m_names.emplace_back(left_name, right_name);
    for (std::size_t k = i + 1; k < end; ++k) {
      folder_of(m_left_folder, left_root, *pairs[k].left_rel, false, left_name);
      folder_of(m_right_folder, right_root, *pairs[k].right_rel, false, right_name);
      m_names.emplace_back(left_name, right_name);
    }
    same_in_folders(left_dir, right_dir, pairs.subspan(i, end - i));
    i = end;
  }
}

void ContentComparer::same_in_folders(int left_dir, int right_dir, std::span<TreePair> pairs) {
  // A lone pair goes through the ring only when its sizes are known: then
  // opening, reading and closing both files take three kernel entries
  // instead of eight.
  if (!m_ring || (pairs.size() == 1 && !pairs[0].listed_sizes)) {
    for (std::size_t k = 0; k < pairs.size(); ++k)
      pairs[k].same = same_at(left_dir, m_names[k].first, right_dir, m_names[k].second);
    return;
  }
  // Open both files of every pair at once, as open_regular would.
  constexpr int OPEN_FLAGS = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW;
  m_opens.clear();
  for (const auto& [left, right] : m_names) {
    m_opens.push_back({left_dir, left, OPEN_FLAGS});
    m_opens.push_back({right_dir, right, OPEN_FLAGS});
  }
  m_ring->open_all(m_opens);

  m_fds.clear();
  for (const ContentRing::Open& open : m_opens)
    if (open.result >= 0) m_fds.push_back(open.result);

  // Queue one read of each pair of small files into the buffers, one byte
  // more than the size: a file that gives exactly its size has ended. Other
  // pairs are settled one by one at once.
  m_reads.clear();
  std::vector<std::size_t> read_pair;  // the pair of each queued read of the left file
  std::size_t left_used = 0;
  std::size_t right_used = 0;
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    const int l = m_opens[2 * k].result;
    const int r = m_opens[2 * k + 1].result;
    if (l < 0 || r < 0) {
      // Once more one by one, as safely: the ring may have refused what a
      // plain call allows (an operation this kernel's ring lacks, a ring
      // that gave up).
      pairs[k].same = same_at(left_dir, m_names[k].first, right_dir, m_names[k].second);
      continue;
    }
    const auto& listed = pairs[k].listed_sizes;
    const bool batched = listed && listed->first > 0 && listed->second > 0 && listed->first < RING_READ_MAX &&
                         listed->second < RING_READ_MAX && left_used + listed->first + 1 <= m_left.size() &&
                         right_used + listed->second + 1 <= m_right.size();
    if (!batched) {
      pairs[k].same = same_checked(l, r);
      continue;
    }
    m_reads.push_back({l, m_left.data() + left_used, static_cast<std::size_t>(listed->first) + 1});
    m_reads.push_back({r, m_right.data() + right_used, static_cast<std::size_t>(listed->second) + 1});
    read_pair.push_back(k);
    left_used += listed->first + 1;
    right_used += listed->second + 1;
  }
  m_ring->read_all(m_reads);
  // Both files gave exactly their listed size: they ended there, and their
  // bytes decide. Anything else is checked and read again one by one, once
  // nothing else needs the buffers.
  std::vector<std::size_t> again;
  for (std::size_t q = 0; q < read_pair.size(); ++q) {
    const ContentRing::Read& a = m_reads[2 * q];
    const ContentRing::Read& b = m_reads[2 * q + 1];
    const auto left_size = static_cast<std::int64_t>(a.length - 1);
    const auto right_size = static_cast<std::int64_t>(b.length - 1);
    if (a.result == left_size && b.result == right_size)
      pairs[read_pair[q]].same = left_size == right_size && std::memcmp(a.buffer, b.buffer, a.length - 1) == 0;
    else
      again.push_back(q);
  }
  for (const std::size_t q : again) pairs[read_pair[q]].same = same_checked(m_reads[2 * q].fd, m_reads[2 * q + 1].fd);
  m_ring->close_all(m_fds);
}

std::optional<bool> ContentComparer::same_at(int left_dir, const char* left, int right_dir, const char* right) {
  struct stat ls {};
  struct stat rs {};
  const int l = open_regular(left_dir, left, ls);
  if (l < 0) return std::nullopt;
  const int r = open_regular(right_dir, right, rs);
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
  return same_bytes(left_fd, right_fd, static_cast<std::size_t>(ls.st_size));
}

std::optional<bool> ContentComparer::same_checked(int left_fd, int right_fd) {
  struct stat ls {};
  struct stat rs {};
  if (::fstat(left_fd, &ls) != 0 || ::fstat(right_fd, &rs) != 0 || !S_ISREG(ls.st_mode) || !S_ISREG(rs.st_mode))
    return std::nullopt;
  if (ls.st_size != rs.st_size) return false;
  return same_bytes(left_fd, right_fd, static_cast<std::size_t>(ls.st_size));
}

std::optional<bool> ContentComparer::same_bytes(int left_fd, int right_fd, std::size_t size) {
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
