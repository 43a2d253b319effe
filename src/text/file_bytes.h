// The bytes of one file, read whole: mapped read-only when the file is
// large, read into memory otherwise.
//
//   auto bytes = FileBytes::read(path);
//   if (!bytes) fail(bytes.error());        // the system's text ("No such file or directory"),
//                                           // or "不是文件" for a pipe, socket or device
//   std::string_view all = bytes->view();
//
// A mapping costs neither a copy of the file nor the zero-filling of a fresh
// buffer as large as the file: its pages come straight from the page cache,
// all mapped by one system call. Another process may shrink the file while it
// is mapped; the pages past the new end then read as zeros (see
// memory/mapping_guard.h) instead of ending the program.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace sidelane::text {

// Smaller files are read: for them a mapping's own set-up costs more than
// the copy it saves.
inline constexpr std::size_t MAP_MIN_BYTES = 256 * 1024;

class FileBytes {
 public:
  // Reads to the end rather than trusting the size when the file is not
  // mapped: it may change, or be a pseudo-file whose size reads as zero.
  [[nodiscard]] static std::expected<FileBytes, std::string> read(const std::string& path);
  // The same, never mapping.
  [[nodiscard]] static std::expected<FileBytes, std::string> read_into_memory(const std::string& path);
  // Bytes already in memory.
  [[nodiscard]] static FileBytes from_string(std::string bytes);

  FileBytes(FileBytes&& other) noexcept;
  FileBytes& operator=(FileBytes&& other) noexcept;
  FileBytes(const FileBytes&) = delete;
  FileBytes& operator=(const FileBytes&) = delete;
  ~FileBytes();

  [[nodiscard]] std::string_view view() const { return m_view; }
  [[nodiscard]] bool mapped() const { return m_mapping != nullptr; }
  // False when the file shrank (or the disk failed) while mapped, so that
  // some of view() reads as zeros: read it again.
  [[nodiscard]] bool intact() const;
  // The bytes as a string: moved out when read, copied when mapped.
  [[nodiscard]] std::string into_string() &&;

 private:
  FileBytes() = default;
  [[nodiscard]] static std::expected<FileBytes, std::string> load(const std::string& path, bool may_map);
  void release() noexcept;

  std::string m_read;        // the bytes when read
  void* m_mapping = nullptr;  // the mapping when mapped
  std::size_t m_mapped_size = 0;
  std::string_view m_view;
};

}  // namespace sidelane::text
