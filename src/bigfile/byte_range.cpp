/*
 * Reads a bounded window of bytes at an offset of a regular file, following links, and renders
 * bytes as hex. read_byte_range takes the file size at open time, clamps the request to it, and
 * reads with pread until done or the file ends. hex_digits gives two lowercase digits per byte
 * with no separators.
 */
#include "bigfile/byte_range.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "files/regular_file.h"
#include "text/text_document.h"

namespace sidelane::bigfile {

std::expected<ByteWindow, Failure> read_byte_range(const std::string& path, std::uint64_t offset,
                                                   std::uint64_t length) {
  struct stat st {};
  const auto opened = files::open_regular_file(AT_FDCWD, path.c_str(), files::FollowLinks::Yes, st);
  if (!opened) return std::unexpected(text::unreadable(path, opened.error()));
  const int fd = *opened;
  ByteWindow window;
  window.offset = offset;
  window.file_size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  // An offset at or past the end yields an empty window. Example: for a 100-byte file, offset 90
  // and length 50 give 10 bytes, if MAX_BYTE_RANGE is larger.
  const std::uint64_t wanted =
      offset < window.file_size ? std::min({length, MAX_BYTE_RANGE, window.file_size - offset}) : 0;
  window.bytes.resize(wanted);
  std::size_t got = 0;
  // The file may shrink under the read: what is there is returned.
  while (got < wanted) {
    const ssize_t n = ::pread(fd, window.bytes.data() + got, wanted - got, static_cast<off_t>(offset + got));
    // An interrupted read is retried rather than reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const std::string cause = std::strerror(errno);
      ::close(fd);
      return std::unexpected(text::unreadable(path, cause));
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Trims the buffer to what was read, so a shrunken file gives a shorter window and not trailing
  // zeros.
  window.bytes.resize(got);
  return window;
}

std::string hex_digits(std::string_view bytes) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out(bytes.size() * 2, '0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    out[2 * i] = DIGITS[b >> 4];
    out[2 * i + 1] = DIGITS[b & 0xF];
  }
  return out;
}

}  // namespace sidelane::bigfile
