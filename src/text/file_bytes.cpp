#include "text/file_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/regular_file.h"
#include "memory/mapping_guard.h"

namespace sidelane::text {
namespace {

// Reads fd to its end. The buffer grows without being zero-filled first;
// only what read() wrote is kept.
std::expected<std::string, std::string> read_to_end(int fd, std::size_t expected) {
  constexpr std::size_t READ_BLOCK = 1 << 20;
  std::string bytes;
  std::size_t used = 0;
  std::size_t goal = expected + READ_BLOCK;  // room to see the end without growing
  int error = 0;
  for (;;) {
    if (used == goal) goal = used * 2;  // the file is longer than it said
    const std::size_t want = goal - used;
    ssize_t got = 0;
    bytes.resize_and_overwrite(used + want, [&](char* data, std::size_t) {
      do {
        got = ::read(fd, data + used, want);
      } while (got < 0 && errno == EINTR);
      if (got < 0) error = errno;
      return used + static_cast<std::size_t>(std::max<ssize_t>(got, 0));
    });
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
  if (error != 0) return std::unexpected(std::strerror(error));
  return bytes;
}

}  // namespace

std::expected<FileBytes, std::string> FileBytes::read(const std::string& path) { return load(path, true); }

std::expected<FileBytes, std::string> FileBytes::read_into_memory(const std::string& path) {
  return load(path, false);
}

std::expected<FileBytes, std::string> FileBytes::load(const std::string& path, bool may_map) {
  // Only a regular file is read: a pipe would wait for a writer and a device
  // may never end.
  struct stat st {};
  const auto opened = files::open_regular_file(AT_FDCWD, path.c_str(), files::FollowLinks::Yes, st);
  if (!opened) return std::unexpected(opened.error());
  const int fd = *opened;
  const std::size_t size = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;

  FileBytes bytes;
  if (may_map && size >= MAP_MIN_BYTES) {
    // Every page mapped at once: one system call instead of a fault per
    // few pages as the file is read.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data != MAP_FAILED && memory::guard_mapping(data, size)) {
      ::close(fd);
      bytes.m_mapping = data;
      bytes.m_mapped_size = size;
      bytes.m_view = {static_cast<const char*>(data), size};
      return bytes;
    }
    // Not mappable, or too many guarded at once: read it instead.
    if (data != MAP_FAILED) ::munmap(data, size);
  }
  auto read = read_to_end(fd, size);
  ::close(fd);
  if (!read) return std::unexpected(std::move(read.error()));
  return from_string(std::move(*read));
}

FileBytes FileBytes::from_string(std::string text) {
  FileBytes bytes;
  bytes.m_read = std::move(text);
  bytes.m_view = bytes.m_read;
  return bytes;
}

std::string FileBytes::into_string() && {
  std::string text = m_mapping != nullptr ? std::string(m_view) : std::move(m_read);
  release();
  m_read.clear();
  m_view = {};
  return text;
}

bool FileBytes::intact() const { return m_mapping == nullptr || memory::mapping_intact(m_mapping); }

FileBytes::FileBytes(FileBytes&& other) noexcept { *this = std::move(other); }

FileBytes& FileBytes::operator=(FileBytes&& other) noexcept {
  if (this != &other) {
    release();
    m_mapping = std::exchange(other.m_mapping, nullptr);
    m_mapped_size = std::exchange(other.m_mapped_size, 0);
    if (m_mapping != nullptr) {
      m_view = other.m_view;
    } else {
      // A moved string may keep its bytes inline (short strings): view our own copy.
      m_read = std::move(other.m_read);
      m_view = m_read;
    }
    other.m_read.clear();
    other.m_view = {};
  }
  return *this;
}

FileBytes::~FileBytes() { release(); }

void FileBytes::release() noexcept {
  if (m_mapping == nullptr) return;
  memory::unguard_mapping(m_mapping);
  ::munmap(m_mapping, m_mapped_size);
  m_mapping = nullptr;
  m_mapped_size = 0;
  m_view = {};
}

}  // namespace sidelane::text
