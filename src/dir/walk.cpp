#include "dir/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_set>

#include "encoding/detail/utf8.h"

namespace sidelane::dir {

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = encoding::detail::ascii_run_length(p, n);
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    if (encoding::detail::utf8_next(p, n, i) == encoding::detail::UTF8_MALFORMED) return false;
  }
  return true;
}

std::string lossy_utf8(std::string_view bytes) {
  if (is_valid_utf8(bytes)) return std::string(bytes);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::string out;
  out.reserve(n + 8);
  std::size_t i = 0;
  while (i < n) {
    const std::size_t start = i;
    const char32_t cp = encoding::detail::utf8_next(p, n, i);
    if (cp == encoding::detail::UTF8_MALFORMED) out += "\xEF\xBF\xBD";
    else out.append(bytes.data() + start, i - start);
  }
  return out;
}

std::string join_path(std::string_view root, std::string_view rel) {
  std::string out(root);
  if (rel.empty()) return out;
  if (!out.empty() && out.back() != '/') out += '/';
  out += rel;
  return out;
}

namespace {

// File times: whole milliseconds since 1970, 0 before it.
std::int64_t mtime_ms_of(const struct stat& st) {
  if (st.st_mtim.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

struct PendingDir {
  std::string rel_text;  // lossy text, "" for the root
  std::string rel_real;  // real bytes; empty when equal to rel_text
  [[nodiscard]] const std::string& open_rel() const { return rel_real.empty() ? rel_text : rel_real; }
};

enum class ItemKind { Skip, Directory, File, Special };

ItemKind kind_of_mode(mode_t mode) {
  if (S_ISLNK(mode)) return ItemKind::Skip;
  if (S_ISDIR(mode)) return ItemKind::Directory;
  if (S_ISREG(mode)) return ItemKind::File;
  return ItemKind::Special;
}

ItemKind kind_of_dtype(unsigned char type) {
  switch (type) {
    case DT_LNK: return ItemKind::Skip;
    case DT_DIR: return ItemKind::Directory;
    case DT_REG:
    case DT_UNKNOWN: return ItemKind::File;
    default: return ItemKind::Special;
  }
}

class Walker {
 public:
  Walker(const std::string& root, std::size_t max_entries, tasks::Progress* progress)
      : m_root(root), m_max(max_entries), m_progress(progress) {}

  std::expected<TreeTable, std::string> run() {
    std::vector<PendingDir> stack;
    stack.push_back({});
    while (!stack.empty()) {
      if (tasks::is_cancelled(m_progress)) return std::unexpected(std::string(tasks::CANCELLED));
      PendingDir dir = std::move(stack.back());
      stack.pop_back();
      const bool is_root = dir.rel_text.empty() && dir.rel_real.empty();
      const std::string full = join_path(m_root, dir.open_rel());
      // The root is opened following links (it was queried that way); below
      // it a directory that has become a link since it was listed is not.
      const int fd = ::open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (is_root ? 0 : O_NOFOLLOW));
      DIR* listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
      if (!listing) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        return std::unexpected(fmt::format("无法读取目录 {}：{}", lossy_utf8(full), std::strerror(err)));
      }
      const bool stop = list_directory(listing, dir, stack);
      ::closedir(listing);
      if (stop) {
        m_table.warnings.emplace_back(TRUNCATION_WARNING);
        break;  // the directories still on the stack are dropped
      }
    }
    finish();
    return std::move(m_table);
  }

 private:
  // Lists one directory into the table; true when the walk must stop
  // (truncation). A failing read ends this listing silently.
  bool list_directory(DIR* listing, const PendingDir& dir, std::vector<PendingDir>& stack) {
    const int dfd = ::dirfd(listing);
    for (;;) {
      errno = 0;
      const struct dirent* item = ::readdir(listing);
      if (!item) return false;  // the end, or a read error: the listing ends here
      const char* name = item->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;

      // One lstat-style query gives kind, size and time; links are never
      // followed, so a symbolic link is seen as a link and skipped.
      struct stat st {};
      ItemKind kind;
      bool have_stat = ::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (have_stat) {
        kind = kind_of_mode(st.st_mode);
      } else {
        // Vanished since it was listed: leave it out.
        if (errno == ENOENT) continue;
        // Otherwise (no search permission on the folder, say) the listing's
        // own type is used, with size and time 0.
        kind = kind_of_dtype(item->d_type);
      }
      if (kind == ItemKind::Skip) continue;

      if (kind == ItemKind::Directory) {
        if (m_size + stack.size() > m_max) return true;
      } else {
        if (m_size > m_max) return true;
      }

      const std::string_view name_bytes(name);
      TreeEntry entry;
      std::string child_real;
      const bool valid = is_valid_utf8(name_bytes);
      const std::string name_text = valid ? std::string(name_bytes) : lossy_utf8(name_bytes);
      entry.meta.rel_path = dir.rel_text.empty() ? name_text : dir.rel_text + "/" + name_text;
      if (!valid || !dir.rel_real.empty()) {
        const std::string& parent_real = dir.open_rel();
        entry.real_rel = parent_real.empty() ? std::string(name_bytes) : parent_real + "/" + std::string(name_bytes);
      }
      entry.meta.is_dir = kind == ItemKind::Directory;
      entry.meta.size = (have_stat && !entry.meta.is_dir) ? static_cast<std::uint64_t>(st.st_size) : 0;
      entry.meta.mtime_ms = have_stat ? mtime_ms_of(st) : 0;
      // FIFOs, sockets and device files are files by metadata only: they are
      // never opened (reading one could block or never end).
      entry.special = kind == ItemKind::Special;

      if (entry.meta.is_dir) stack.push_back({entry.meta.rel_path, entry.real_rel});
      add(std::move(entry));
    }
  }

  void add(TreeEntry entry) {
    // Only lossy texts can collide: an exact-bytes path is unique in a walk.
    // A collision replaces the earlier entry, so the table does not grow.
    if (!entry.real_rel.empty() && !is_valid_utf8(entry.real_rel)) {
      if (!m_lossy_seen.insert(entry.meta.rel_path).second) m_has_collisions = true;
      else ++m_size;
    } else {
      ++m_size;
    }
    m_table.entries.push_back(std::move(entry));
    tasks::advance(m_progress);
  }

  void finish() {
    auto& entries = m_table.entries;
    auto by_path = [](const TreeEntry& a, const TreeEntry& b) { return a.meta.rel_path < b.meta.rel_path; };
    if (!m_has_collisions) {
      std::sort(entries.begin(), entries.end(), by_path);
      return;
    }
    std::stable_sort(entries.begin(), entries.end(), by_path);
    // Of equal texts keep the last listed.
    std::vector<TreeEntry> kept;
    kept.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (i + 1 < entries.size() && entries[i + 1].meta.rel_path == entries[i].meta.rel_path) continue;
      kept.push_back(std::move(entries[i]));
    }
    entries = std::move(kept);
  }

  const std::string& m_root;
  const std::size_t m_max;
  TreeTable m_table;
  std::size_t m_size = 0;  // distinct relative paths in the table
  std::unordered_set<std::string> m_lossy_seen;
  bool m_has_collisions = false;
  tasks::Progress* const m_progress;
};

}  // namespace

std::expected<TreeTable, std::string> walk_tree(const std::string& root, std::size_t max_entries,
                                                tasks::Progress* progress) {
  return Walker(root, max_entries, progress).run();
}

}  // namespace sidelane::dir
