#include "dir/folder_chain.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "files/regular_file.h"

namespace sidelane::dir {
namespace {

constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// Whether the folder rel lies in (or is) the folder above.
bool within(std::string_view rel, std::string_view above) {
  return above.empty() || (rel.starts_with(above) && (rel.size() == above.size() || rel[above.size()] == '/'));
}

}  // namespace

void FolderChain::close_from(std::size_t depth) {
  if (m_deep >= 0) ::close(m_deep);
  m_deep = -1;
  while (m_open.size() > depth) {
    ::close(m_open.back().fd);
    m_open.pop_back();
  }
}

int FolderChain::open(const std::string& root, std::string_view rel) {
  if (m_open.empty() || root != m_root) {
    close_from(0);
    const int fd = ::open(root.empty() ? "." : root.c_str(), FOLDER_FLAGS);
    if (fd < 0) return -1;
    m_root = root;
    m_open.push_back({std::string(), fd});
  }
  std::size_t keep = m_open.size();
  while (!within(rel, m_open[keep - 1].rel)) --keep;
  close_from(keep);
  // One name at a time below the deepest open folder, the rest at once past
  // the bound, refusing a link anywhere on it.
  std::string part;
  while (m_open.back().rel.size() != rel.size()) {
    const std::string& above = m_open.back().rel;
    const std::size_t start = above.empty() ? 0 : above.size() + 1;
    const bool last_held = m_open.size() == MAX_OPEN;
    const std::size_t end = last_held ? std::string_view::npos : rel.find('/', start);
    part.assign(rel.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    const int fd = last_held ? files::open_beneath(m_open.back().fd, part.c_str(), FOLDER_FLAGS)
                             : ::openat(m_open.back().fd, part.c_str(), FOLDER_FLAGS | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (last_held) {
      m_deep = fd;
      return fd;
    }
    m_open.push_back({std::string(rel.substr(0, end == std::string_view::npos ? rel.size() : end)), fd});
  }
  return m_open.back().fd;
}

}  // namespace sidelane::dir
