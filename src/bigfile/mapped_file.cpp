#include "bigfile/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/regular_file.h"

namespace sidelane::bigfile {
namespace {

std::string describe_errno(int error) { return std::strerror(error); }

// Page size for rounding release ranges; read once, it never changes.
std::uint64_t page_size() {
  static const std::uint64_t size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

std::expected<MappedFile, MapFailure> MappedFile::open(const std::string& path) {
  MappedFile file;
  file.m_path = path;
  // Only a regular file has a size to map: a pipe or device would block or
  // read as empty.
  struct stat st {};
  auto opened = files::open_regular_file(AT_FDCWD, path.c_str(), files::FollowLinks::Yes, st);
  if (!opened) return std::unexpected(MapFailure{MapFailure::Stage::Open, std::move(opened.error())});
  file.m_fd = *opened;
  file.m_size = static_cast<std::uint64_t>(st.st_size);
  file.m_mtime = st.st_mtim;
  if (file.m_size == 0) return file;

  void* data = ::mmap(nullptr, static_cast<std::size_t>(file.m_size), PROT_READ, MAP_PRIVATE, file.m_fd, 0);
  if (data == MAP_FAILED) return std::unexpected(MapFailure{MapFailure::Stage::Map, describe_errno(errno)});
  file.m_data = data;
  return file;
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_path(std::move(other.m_path)),
      m_fd(std::exchange(other.m_fd, -1)),
      m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mtime(other.m_mtime) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    reset();
    m_path = std::move(other.m_path);
    m_fd = std::exchange(other.m_fd, -1);
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_mtime = other.m_mtime;
  }
  return *this;
}

MappedFile::~MappedFile() { reset(); }

void MappedFile::reset() noexcept {
  if (m_data != nullptr) ::munmap(m_data, static_cast<std::size_t>(m_size));
  if (m_fd >= 0) ::close(m_fd);
  m_data = nullptr;
  m_fd = -1;
}

bool MappedFile::contains(const void* address) const {
  const auto* p = static_cast<const char*>(address);
  const auto* begin = static_cast<const char*>(m_data);
  return m_data != nullptr && p >= begin && p < begin + m_size;
}

bool MappedFile::unchanged() const {
  struct stat st {};
  if (::fstat(m_fd, &st) != 0) return false;
  return static_cast<std::uint64_t>(st.st_size) == m_size && st.st_mtim.tv_sec == m_mtime.tv_sec &&
         st.st_mtim.tv_nsec == m_mtime.tv_nsec;
}

std::size_t MappedFile::read_at(std::uint64_t offset, char* out, std::size_t n) const {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(m_fd, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void MappedFile::release(std::uint64_t offset, std::uint64_t length) const {
  if (m_data == nullptr || length == 0) return;
  // Rounded out to whole pages. A page shared with a neighbouring range that
  // another thread still reads is harmless to drop: it is a clean file page,
  // and the next access maps it again from the page cache.
  const std::uint64_t page = page_size();
  const std::uint64_t first = offset / page * page;
  const std::uint64_t last = std::min(m_size, (offset + length + page - 1) / page * page);
  ::madvise(static_cast<char*>(m_data) + first, static_cast<std::size_t>(last - first), MADV_DONTNEED);
}

}  // namespace sidelane::bigfile
