// Records of the folder comparison and the batch report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory/huge_pages.h"

namespace sidelane::dir {

inline constexpr std::size_t MAX_TREE_ENTRIES = 200000;
inline constexpr std::int64_t MTIME_SLACK_MS = 2000;
inline constexpr std::uint64_t QUICK_SAME_MIN_SIZE = 1048576;
inline constexpr std::size_t CONTENT_BLOCK_SIZE = 1048576;  // read at a time from each file

// The warning of a truncated walk.
inline constexpr std::string_view TRUNCATION_WARNING = "条目数超过 200000，结果已截断";

struct DirDiffOptions {
  std::uint64_t size_tolerance = 0;
  std::vector<std::string> ignore_patterns;
  // Lines written as in a .gitignore at the roots (see gitignore.h).
  std::vector<std::string> ignore_lines;
  // Leave out what git would: each side's .gitignore files at every level,
  // its .git/info/exclude, and .git itself.
  bool use_gitignore = false;
};

// What one side knows about one path.
struct DirFileMeta {
  std::string rel_path;  // components joined by "/", no leading "/"
  bool is_dir = false;
  std::uint64_t size = 0;     // 0 for a directory
  std::int64_t mtime_ms = 0;  // 0 when unreadable or before 1970
};

enum class DirStatus { Same, Changed, Added, Removed, TypeChanged };

// "same", "changed", "added", "removed", "type_changed".
[[nodiscard]] constexpr std::string_view dir_status_name(DirStatus status) {
  switch (status) {
    case DirStatus::Same: return "same";
    case DirStatus::Changed: return "changed";
    case DirStatus::Added: return "added";
    case DirStatus::Removed: return "removed";
    case DirStatus::TypeChanged: return "type_changed";
  }
  return "changed";
}

struct DirDiffEntry {
  // The row's text: each sequence of a name that is not UTF-8 as U+FFFD.
  // Each side's own rel_path holds that side's real bytes.
  std::string rel_path;
  DirStatus status = DirStatus::Same;
  std::optional<DirFileMeta> left;
  std::optional<DirFileMeta> right;
};

struct DirDiffCounts {
  std::uint64_t same = 0;
  std::uint64_t changed = 0;  // Changed and TypeChanged
  std::uint64_t added = 0;
  std::uint64_t removed = 0;
  std::uint64_t total_compared = 0;
};

struct DirDiffResult {
  memory::HugeVector<DirDiffEntry> entries;  // by byte order of rel_path; in 2 MiB pages where the kernel has them
  std::string left_root;
  std::string right_root;
  DirDiffCounts counts;
  std::optional<std::string> warning;
};

struct BatchSummary {
  std::uint64_t total_pairs = 0;
  std::uint64_t same_count = 0;
  std::uint64_t diff_count = 0;
  std::uint64_t total_added = 0;
  std::uint64_t total_removed = 0;
  std::uint64_t total_changed = 0;
  std::string output_path;
};

}  // namespace sidelane::dir
