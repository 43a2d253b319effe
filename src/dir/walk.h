// Walking one directory tree into a table of relative paths.
//
//   auto tree = walk_tree("/data/left");
//   if (!tree) fail(tree.error());          // "无法读取目录 {dir}：{cause}"
//   for (const TreeEntry& e : tree->entries) use(e.meta);  // sorted by rel_path
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "dir/dir_types.h"
#include "failure/failure.h"
#include "memory/huge_pages.h"
#include "tasks/progress.h"

namespace sidelane::dir {

struct TreeEntry {
  DirFileMeta meta;
  // The path's real bytes relative to the root when they are not valid UTF-8
  // (meta.rel_path then holds the lossy text); empty otherwise.
  std::string real_rel;
  // A FIFO, socket or device: a "file" by metadata, never opened.
  bool special = false;

  [[nodiscard]] const std::string& open_rel() const { return real_rel.empty() ? meta.rel_path : real_rel; }
};

// The tree table: one entry per relative path, sorted by byte order of
// rel_path (a path whose lossy text equals another's keeps the one listed
// last, as a table keyed by rel_path would), plus the walk's warnings.
struct TreeTable {
  // In 2 MiB pages where the kernel has them: a table of 100,000 entries
  // would otherwise fault in thousands of pages as it grows.
  memory::HugeVector<TreeEntry> entries;
  std::vector<std::string> warnings;
};

// Iterative depth-first walk with an explicit stack; symbolic links are
// skipped and never followed; stops with TRUNCATION_WARNING past
// MAX_TREE_ENTRIES. Fails when any directory cannot be opened for listing.
// max_entries is MAX_TREE_ENTRIES but for tests of the truncation rules.
// progress, when given, counts the entries found and stops the walk with
// tasks::CANCELLED once cancelled (checked per directory). A folder that
// cannot be listed is cannot_read (path, cause).
[[nodiscard]] std::expected<TreeTable, Failure> walk_tree(const std::string& root,
                                                         std::size_t max_entries = MAX_TREE_ENTRIES,
                                                         tasks::Progress* progress = nullptr);

// Text of a path's bytes with every invalid UTF-8 sequence replaced by
// U+FFFD (maximal subparts, as the WHATWG decoder does).
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);
[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

// root joined with a relative path by one "/" (none added when root already
// ends with one, or rel is empty).
[[nodiscard]] std::string join_path(std::string_view root, std::string_view rel);

}  // namespace sidelane::dir
