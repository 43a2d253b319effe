// Replacing a file's content in one step, so that a failed save never
// leaves a truncated or half-written file behind.
//
//   auto out = FileReplacement::begin("notes.txt");   // error: the system's text
//   if (!out) ...;
//   out->write(bytes);                                // as often as needed
//   out->commit();                                    // fsync, then rename over the target
//
// The bytes go to a temporary file in the target's folder; only commit makes
// them visible, by renaming the temporary file over the target. Until then,
// and after any failure, the target is untouched and the destructor removes
// the temporary file. A target that is a symbolic link is written through:
// the file it leads to is replaced and the link stays. An existing target's
// permission bits carry over; a new file gets the usual 0666 less the umask.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace sidelane::files {

class FileReplacement {
 public:
  // Fails, with the operating system's description, when the target is a
  // folder, is not writable, or no temporary file can be made beside it
  // (missing or read-only folder).
  [[nodiscard]] static std::expected<FileReplacement, std::string> begin(const std::string& path);

  FileReplacement(FileReplacement&& other) noexcept;
  FileReplacement& operator=(FileReplacement&&) = delete;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  ~FileReplacement();

  [[nodiscard]] std::expected<void, std::string> write(std::string_view bytes);
  // Flushes the temporary file to disk and renames it over the target.
  [[nodiscard]] std::expected<void, std::string> commit();

 private:
  FileReplacement(std::string target, std::string temp, int fd)
      : m_target(std::move(target)), m_temp(std::move(temp)), m_fd(fd) {}
  void discard();

  std::string m_target;  // the final file (symbolic links resolved)
  std::string m_temp;    // empty once renamed or removed
  int m_fd = -1;
};

}  // namespace sidelane::files
