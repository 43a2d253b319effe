// Replacing a file's content in one step, so that a failed or interrupted
// save never leaves a truncated or half-written file behind.
//
//   auto out = FileReplacement::begin("notes.txt");   // error: the cause
//   if (!out) ...;
//   out->write(bytes);                                // as often as needed
//   out->commit();                                    // fsync, then rename over the target
//
// The bytes go to a temporary file in the target's folder; only commit makes
// them visible, by renaming the temporary file over the target. Until then,
// and after any failure, the target is untouched and the destructor removes
// the temporary file. A save killed half-way leaves its temporary file; the
// next save of the same target removes it (a temporary file is locked for as
// long as its save runs, so a save in progress is never disturbed).
//
// A target that is a symbolic link is written through: the file it leads to
// is replaced and the link stays. A link anywhere on the path (a folder on
// the way as much as the file itself) that sits in a sticky folder others
// may write to (/tmp) is followed only when it belongs to the user or to the
// folder's owner, as the kernel itself follows such links: another user's
// link there must not redirect the save onto the user's own files. An
// existing target's permission bits carry over, without set-user-ID and
// set-group-ID, and so do its group (where the user may give the file that
// group; otherwise the group bits are cleared), its access ACL and its user.*
// extended attributes; a new file gets the usual 0666 less the umask. The
// replacement is a new file: other hard links to the old one keep the old
// content.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace sidelane::files {

class FileReplacement {
 public:
  // Fails, with the cause, when the target is a folder or another kind of
  // non-regular file ("不是文件"), is not writable, is reached through a
  // foreign link in a shared folder, or no temporary file can be made beside
  // it (missing or read-only folder).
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
  FileReplacement(int folder, std::string name, std::string temp, int fd)
      : m_folder(folder), m_name(std::move(name)), m_temp(std::move(temp)), m_fd(fd) {}
  void discard();

  int m_folder = -1;   // the final file's folder, reached with every link checked
  std::string m_name;  // the final file's name in it (symbolic links resolved)
  std::string m_temp;  // in the same folder; empty once renamed or removed
  int m_fd = -1;       // holds the temporary file's lock until the end
};

}  // namespace sidelane::files
