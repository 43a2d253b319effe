// A window of bytes of one file, for paging through a region of a byte
// comparison without reading the whole file.
//
//   auto window = read_byte_range("a.bin", 4096, 512);
//   if (!window) show(window.error());   // "无法读取 a.bin：No such file or directory"
//   window->bytes                         // up to 512 bytes from offset 4096
//   window->file_size                     // the file's length
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "failure/failure.h"

namespace sidelane::bigfile {

// The most bytes one read returns: a page of the hex view is far smaller.
inline constexpr std::uint64_t MAX_BYTE_RANGE = 65536;

struct ByteWindow {
  std::uint64_t offset = 0;  // as requested, even at or past the end
  std::string bytes;         // empty at or past the end
  std::uint64_t file_size = 0;
};

// The bytes [offset, offset + min(length, MAX_BYTE_RANGE)) that exist. Only a
// regular file is read; the failure is cannot_read, "无法读取 {path}：{cause}".
[[nodiscard]] std::expected<ByteWindow, Failure> read_byte_range(const std::string& path, std::uint64_t offset,
                                                                 std::uint64_t length);

// Two lowercase hexadecimal digits per byte, nothing between them.
[[nodiscard]] std::string hex_digits(std::string_view bytes);

}  // namespace sidelane::bigfile
