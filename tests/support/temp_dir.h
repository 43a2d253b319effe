// A temporary folder for one test, removed with everything in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <stdlib.h>

namespace sidelane::test_support {

// Owns a folder made fresh by mkdtemp and deletes it, with its contents, on destruction; copying
// is disabled so that only one object removes it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sidelane-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place with a unique suffix, so pattern ends up holding the
    // real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // Owner permissions are restored first, so a test that made the folder read-only does not
    // block removal. Errors go to ec so the destructor never throws.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

  // Writes bytes exactly as given and returns the file's path.
  std::string write(std::string_view name, std::string_view bytes) const {
    const auto file = m_path / name;
    // Names may include subfolders; any that are missing are created before the file is written.
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.string();
  }

 private:
  std::filesystem::path m_path;
};

}  // namespace sidelane::test_support
