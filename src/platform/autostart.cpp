/*
 * Writes or removes the XDG autostart entry that launches the running executable at log-on.
 * set_autostart checks that the executable's path still names the running file. set_autostart_for
 * refuses an executable that others could change, builds the entry with an escaped Exec value and
 * an optional Icon, and rewrites the file only when its text differs. The new text goes to a
 * temporary file that is renamed over the target, and every failure comes back as error text.
 */
#include "platform/autostart.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/app_dirs.h"
#include "platform/app_icon_location.h"
#include "platform/portable.h"

namespace sidelane::platform {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view ENTRY_FILE_NAME = "sidelane.desktop";

std::string errno_text(int err) { return std::strerror(err); }

std::optional<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Writes beside the target under a unique name and renames it over, so a
// concurrent start never sees half an entry.
std::expected<void, std::string> write_atomically(const fs::path& target, const std::string& text) {
  // mkstemp needs a writable buffer ending in XXXXXX and replaces those characters in place, so
  // temp then names the created file for the write, rename and unlink.
  std::string temp = (target.parent_path() / (target.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return std::unexpected(errno_text(errno));
  ::fchmod(fd, 0644);
  std::size_t written = 0;
  // write may accept fewer bytes than asked, so the loop resumes after the last byte written, and
  // EINTR retries the same piece.
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved first because close and unlink may overwrite it.
      const int err = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      return std::unexpected(errno_text(err));
    }
    written += static_cast<std::size_t>(n);
  }
  // A failed close skips the rename, so the target keeps its old text and only the temporary file
  // is removed.
  if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    return std::unexpected(errno_text(err));
  }
  return {};
}

// A value escaped by the desktop-entry string rules.
std::string desktop_entry_string(std::string_view text) {
  std::string value;
  for (char c : text) {
    switch (c) {
      // A backslash becomes two and a tab becomes the two characters \t, so the value stays on one
      // line.
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\r': value += "\\r"; break;
      case '\t': value += "\\t"; break;
      default: value += c;
    }
  }
  return value;
}

}  // namespace

std::string desktop_exec_value(const std::string& executable) {
  // Inside a quoted Exec argument ", `, $ and \ take a backslash and % is
  // doubled; the value as a whole is a desktop-entry string.
  std::string quoted = "\"";
  for (char c : executable) {
    // For /a/$b%c the quoted argument is "/a/\$b%%c"; desktop_entry_string then doubles the
    // inserted backslash, so the file holds "/a/\\$b%%c".
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return desktop_entry_string(quoted);
}

std::string autostart_entry(const std::string& executable, const std::string& icon) {
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Sidelane\n"
      "Exec=" +
      desktop_exec_value(executable) + "\n";
  if (!icon.empty()) entry += "Icon=" + desktop_entry_string(icon) + "\n";
  entry +=
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return entry;
}

std::expected<fs::path, std::string> autostart_entry_path() {
  // This is the same root as the config folder, so a relative XDG_CONFIG_HOME is ignored here too;
  // with no home at all the entry has nowhere to go.
  auto config = xdg_config_home(process_env, home_fallback());
  if (!config) return std::unexpected(std::string("no home folder"));
  return *config / "autostart" / ENTRY_FILE_NAME;
}

std::optional<std::string> unsafe_autostart_target(const fs::path& executable) {
  const uid_t me = ::geteuid();
  // An owner counts only when it is the effective user or uid 0.
  const auto trusted_owner = [&](const struct stat& st) { return st.st_uid == me || st.st_uid == 0; };
  // The group-write and world-write bits; either one lets others change a file or folder.
  constexpr mode_t OTHERS_WRITE = S_IWGRP | S_IWOTH;
  struct stat st {};
  // stat follows links, so the file checks apply to the target of a linked executable; a relative
  // path is refused before any stat.
  if (!executable.is_absolute() || ::stat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return "the executable is not a file";
  if (!trusted_owner(st) || (st.st_mode & OTHERS_WRITE)) return "others may change the executable";
  bool own_folder = true;
  for (fs::path folder = executable.parent_path();; folder = folder.parent_path()) {
    if (::stat(folder.c_str(), &st) != 0) return "a folder of the executable cannot be examined";
    // The sticky exception never applies to the executable's own folder, only to folders above it.
    // For /tmp/x/sidelane, /tmp/x must not be writable by others, while /tmp passes on its sticky
    // bit.
    const bool sticky = (st.st_mode & S_ISVTX) && !own_folder;
    if (!trusted_owner(st) || ((st.st_mode & OTHERS_WRITE) && !sticky))
      return "others may change " + folder.string();
    own_folder = false;
    // The walk stops at the root, whose parent is itself, after every folder on the way has
    // passed.
    if (folder == folder.parent_path()) return std::nullopt;
  }
}

std::expected<void, std::string> set_autostart_for(bool enable, const fs::path& executable) {
  auto path = autostart_entry_path();
  if (!path) return std::unexpected(std::move(path.error()));
  if (!enable) {
    // Disabling needs no executable, and an entry that is already gone (ENOENT) counts as success.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) return std::unexpected(errno_text(errno));
    return {};
  }
  if (auto problem = unsafe_autostart_target(executable)) return std::unexpected(std::move(*problem));
  const auto icon = app_icon_location();
  const std::string entry = autostart_entry(executable.string(), icon ? icon->entry_value() : std::string());
  // read_whole gives nullopt for a missing file, which never equals the entry, so the first enable
  // always writes.
  if (read_whole(*path) == entry) return {};
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  return write_atomically(*path, entry);
}

std::expected<void, std::string> set_autostart(bool enable) {
  // The empty path is never examined, because disabling skips every check on the executable.
  if (!enable) return set_autostart_for(false, {});
  auto exe = executable_path();
  if (!exe) return std::unexpected(std::string("the executable's path is unknown"));
  // /proc/self/exe names "<path> (deleted)" once the file is gone; a file
  // put at the same path since is not the program that is running.
  struct stat running {};
  struct stat at_path {};
  // Matching device and inode, rather than paths, also catches a different file renamed onto the
  // same path.
  if (::stat("/proc/self/exe", &running) != 0 || ::stat(exe->c_str(), &at_path) != 0 ||
      running.st_dev != at_path.st_dev || running.st_ino != at_path.st_ino)
    return std::unexpected(std::string("the running executable was deleted or replaced"));
  return set_autostart_for(true, *exe);
}

}  // namespace sidelane::platform
