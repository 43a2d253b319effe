#include "dir/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "dir/content_ring.h"
#include "dir/folder_chain.h"
#include "encoding/utf8.h"

namespace sidelane::dir {

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = encoding::ascii_run_length(p, n);
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    if (encoding::utf8_next(p, n, i) == encoding::UTF8_MALFORMED) return false;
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
    const char32_t cp = encoding::utf8_next(p, n, i);
    if (cp == encoding::UTF8_MALFORMED) out += "\xEF\xBF\xBD";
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

// What the listing of one folder holds: names, in the listing's order, and
// the status of each.
struct ItemStatus {
  int error = 0;  // 0, or the errno of the status query
  mode_t mode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ms = 0;
};

struct Listing {
  std::string names;                 // each followed by a NUL
  std::vector<std::size_t> starts;   // where each name begins in names
  std::vector<unsigned char> types;  // the listing's own type of each
  std::vector<ItemStatus> status;
  std::vector<struct statx> raw;     // the ring's answers, by index
  std::vector<ContentRing::Status> asked;
  std::vector<char> buffer = std::vector<char>(64 * 1024);  // for getdents64

  void clear() {
    names.clear();
    starts.clear();
    types.clear();
  }
  [[nodiscard]] const char* name(std::size_t i) const { return names.c_str() + starts[i]; }
};

// File times: whole milliseconds since 1970, 0 before it.
std::int64_t mtime_ms_of(std::int64_t seconds, std::int64_t nanos) {
  if (seconds < 0) return 0;
  return seconds * 1000 + nanos / 1000000;
}

// One item's status by a system call of its own.
ItemStatus status_at(int dfd, const char* name) {
  struct stat st {};
  if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return {errno, 0, 0, 0};
  return {0, st.st_mode, static_cast<std::uint64_t>(st.st_size), mtime_ms_of(st.st_mtim.tv_sec, st.st_mtim.tv_nsec)};
}

// The ring hands status queries to the kernel's worker threads, which can
// wait on the disk for many at once; for a few items the hand-over costs
// more than asking directly.
constexpr std::size_t RING_STATUS_MIN = 32;

// The status of every item, as one lstat-style query each: links are never
// followed, so a symbolic link is seen as a link. Through the ring where
// there is one and the folder holds many items (a few kernel entries for
// the whole folder).
void query_status(int dfd, Listing& l, ContentRing* ring) {
  const std::size_t n = l.starts.size();
  l.status.resize(n);
  if (ring == nullptr || n < RING_STATUS_MIN) {
    for (std::size_t i = 0; i < n; ++i) l.status[i] = status_at(dfd, l.name(i));
    return;
  }
  l.raw.resize(n);
  l.asked.clear();
  for (std::size_t i = 0; i < n; ++i) l.asked.push_back({dfd, l.name(i), AT_SYMLINK_NOFOLLOW, &l.raw[i]});
  ring->status_all(l.asked);
  for (std::size_t i = 0; i < n; ++i) {
    const int result = l.asked[i].result;
    const struct statx& x = l.raw[i];
    if (result == -ECANCELED) l.status[i] = status_at(dfd, l.name(i));  // the ring gave up: ask directly
    else if (result < 0) l.status[i] = {-result, 0, 0, 0};
    else l.status[i] = {0, x.stx_mode, x.stx_size, mtime_ms_of(x.stx_mtime.tv_sec, x.stx_mtime.tv_nsec)};
  }
}

// The names in an open folder, in the listing's order, with their types;
// "." and ".." left out. A failing read ends the listing silently.
void read_names(int dfd, Listing& l) {
  for (;;) {
    const ssize_t got = ::getdents64(dfd, l.buffer.data(), l.buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // the end, or a read error
    for (ssize_t at = 0; at < got;) {
      const auto* item = reinterpret_cast<const struct dirent64*>(l.buffer.data() + at);
      at += item->d_reclen;
      const char* name = item->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      l.starts.push_back(l.names.size());
      l.names.append(name);
      l.names.push_back('\0');
      l.types.push_back(item->d_type);
    }
  }
}

class Walker {
 public:
  Walker(const std::string& root, std::size_t max_entries, tasks::Progress* progress)
      : m_root(root), m_max(max_entries), m_progress(progress) {}

  std::expected<TreeTable, Failure> run() {
    m_ring = ContentRing::create();  // on the thread that walks: one thread uses a ring
    std::vector<PendingDir> stack;
    stack.push_back({});
    while (!stack.empty()) {
      if (tasks::is_cancelled(m_progress)) return std::unexpected(std::string(tasks::CANCELLED));
      PendingDir dir = std::move(stack.back());
      stack.pop_back();
      const int fd = m_folders.open(m_root, dir.open_rel());
      if (fd < 0) {
        const std::string cause = std::strerror(errno);
        const std::string folder = lossy_utf8(join_path(m_root, dir.open_rel()));
        return std::unexpected(Failure(FailureKind::CannotRead, fmt::format("无法读取目录 {}：{}", folder, cause),
                                       {{"path", folder}, {"cause", cause}}));
      }
      if (list_directory(fd, dir, stack)) {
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
  bool list_directory(int dfd, const PendingDir& dir, std::vector<PendingDir>& stack) {
    Listing& l = m_listing;
    l.clear();
    read_names(dfd, l);
    query_status(dfd, l, m_ring.get());

    for (std::size_t i = 0; i < l.starts.size(); ++i) {
      const char* name = l.name(i);
      const ItemStatus& st = l.status[i];
      ItemKind kind;
      const bool have_stat = st.error == 0;
      if (have_stat) {
        kind = kind_of_mode(st.mode);
      } else {
        // Vanished since it was listed: leave it out.
        if (st.error == ENOENT) continue;
        // Otherwise (no search permission on the folder, say) the listing's
        // own type is used, with size and time 0.
        kind = kind_of_dtype(l.types[i]);
      }
      if (kind == ItemKind::Skip) continue;

      if (kind == ItemKind::Directory) {
        if (m_size + stack.size() > m_max) return true;
      } else {
        if (m_size > m_max) return true;
      }

      const std::string_view name_bytes(name);
      TreeEntry entry;
      const bool valid = is_valid_utf8(name_bytes);
      const std::string name_text = valid ? std::string(name_bytes) : lossy_utf8(name_bytes);
      entry.meta.rel_path = dir.rel_text.empty() ? name_text : dir.rel_text + "/" + name_text;
      if (!valid || !dir.rel_real.empty()) {
        const std::string& parent_real = dir.open_rel();
        entry.real_rel = parent_real.empty() ? std::string(name_bytes) : parent_real + "/" + std::string(name_bytes);
      }
      entry.meta.is_dir = kind == ItemKind::Directory;
      entry.meta.size = (have_stat && !entry.meta.is_dir) ? st.size : 0;
      entry.meta.mtime_ms = have_stat ? st.mtime_ms : 0;
      // FIFOs, sockets and device files are files by metadata only: they are
      // never opened (reading one could block or never end).
      entry.special = kind == ItemKind::Special;

      if (entry.meta.is_dir) stack.push_back({entry.meta.rel_path, entry.real_rel});
      add(std::move(entry));
    }
    return false;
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
    memory::HugeVector<TreeEntry> kept;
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
  std::unique_ptr<ContentRing> m_ring;  // null: one query at a time
  Listing m_listing;                    // reused for every folder
  FolderChain m_folders;  // a folder is opened in its parent, listed just before
};

}  // namespace

std::expected<TreeTable, Failure> walk_tree(const std::string& root, std::size_t max_entries,
                                            tasks::Progress* progress) {
  return Walker(root, max_entries, progress).run();
}

}  // namespace sidelane::dir
