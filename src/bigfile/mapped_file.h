// A whole file mapped read-only into memory; unmapped and closed when the
// object goes away.
//
//   auto file = MappedFile::open(path);
//   if (!file) return fail(file.error());     // stage (open or map) and cause
//   std::string_view bytes = file->bytes();   // empty for an empty file
//   ... read bytes (inside run_guarded, see memory/mapping_guard.h) ...
//   if (!file->unchanged()) ...               // written to while we read
//
// Another process may truncate the file while it is mapped; reading a page
// past the new end then raises SIGBUS. Readers therefore touch the bytes only
// inside run_guarded and check unchanged() before trusting what they read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <expected>
#include <string>
#include <string_view>

namespace sidelane::bigfile {

struct MapFailure {
  enum class Stage { Open, Map };
  Stage stage = Stage::Open;
  std::string cause;  // the system's description of the error
};

class MappedFile {
 public:
  // Opens and maps the whole file. A directory fails at the open stage with
  // the cause "Is a directory", as reading it would, and a pipe, socket or
  // device with "不是文件" (it is never opened). Nothing is mapped for an
  // empty file.
  [[nodiscard]] static std::expected<MappedFile, MapFailure> open(const std::string& path);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  [[nodiscard]] const std::string& path() const { return m_path; }
  [[nodiscard]] std::uint64_t size() const { return m_size; }
  [[nodiscard]] std::string_view bytes() const {
    return {static_cast<const char*>(m_data), static_cast<std::size_t>(m_size)};
  }
  [[nodiscard]] bool contains(const void* address) const;

  // True while the file still has the size and modification time it had when
  // opened. A file replaced by rename keeps its mapping and counts as unchanged.
  [[nodiscard]] bool unchanged() const;

  // Reads up to n bytes at offset into out with pread, not through the
  // mapping: a long sequential pass reads faster so (see piece_scan.h) and
  // a truncation shows as a short count instead of a fault. Returns the
  // bytes read; fewer than n means the file ends there now.
  [[nodiscard]] std::size_t read_at(std::uint64_t offset, char* out, std::size_t n) const;

  // Drops this process's page-table entries for a range it has finished
  // reading (rounded out to whole pages). The pages stay in the page cache;
  // a later read maps them again.
  void release(std::uint64_t offset, std::uint64_t length) const;

 private:
  MappedFile() = default;
  void reset() noexcept;

  std::string m_path;
  int m_fd = -1;
  void* m_data = nullptr;  // nullptr for an empty file
  std::uint64_t m_size = 0;
  timespec m_mtime{};
};

}  // namespace sidelane::bigfile
