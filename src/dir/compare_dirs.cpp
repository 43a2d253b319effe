#include "dir/compare_dirs.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "dir/gitignore_files.h"
#include "dir/glob.h"
#include "dir/hash.h"
#include "dir/walk.h"
#include "runtime/parallel_for.h"

namespace sidelane::dir {
namespace {

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::uint64_t abs_diff(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : b - a; }

std::uint64_t abs_diff(std::int64_t a, std::int64_t b) {
  return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
               : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

// A file pair waiting for the content check: its entry, whose two sides
// hold the files' relative paths.
struct Queued {
  std::size_t entry;
};

// Settles every queued pair by content. same[i]: pair i holds the
// same bytes on both sides (an unreadable file makes its pair differ). A
// cancelled run leaves the pairs not yet reached unsettled.
std::vector<std::uint8_t> compare_contents(const std::vector<Queued>& queue, const std::string& left_root,
                                           const std::string& right_root,
                                           const memory::HugeVector<DirDiffEntry>& entries,
                                           tasks::Progress* progress) {
  std::vector<std::uint8_t> same(queue.size(), 0);
  // The queue is in path order: a run of neighbours mostly shares its
  // folders, and the comparer opens, reads and closes such a run together.
  constexpr std::size_t PAIRS_PER_TASK = ContentRing::BATCH / 2;
  runtime::parallel_chunks<ContentComparer>(
      queue.size(), PAIRS_PER_TASK, [&](ContentComparer& comparer, std::size_t begin, std::size_t end) {
        if (tasks::is_cancelled(progress)) return;
        std::vector<ContentComparer::TreePair> pairs;
        pairs.reserve(end - begin);
        for (std::size_t i = begin; i != end; ++i) {
          const Queued& q = queue[i];
          const DirDiffEntry& entry = entries[q.entry];
          pairs.push_back({&entry.left->rel_path, &entry.right->rel_path, std::nullopt,
                           std::pair(entry.left->size, entry.right->size)});
        }
        comparer.same_in_trees(left_root, right_root, pairs);
        // A file that cannot be read through its folders (gone, turned into
        // a link, unreadable) leaves its pair changed; it is never tried by
        // its whole path, which would follow a link put in place of a folder.
        for (std::size_t k = 0; k < pairs.size(); ++k) same[begin + k] = pairs[k].same.value_or(false) ? 1 : 0;
        tasks::advance(progress, end - begin);
      });
  return same;
}

// The union of both trees: one entry per path not ignored, in byte order,
// with the statuses the metadata gives, and the file pairs whose contents
// still decide.
struct JoinedTrees {
  memory::HugeVector<DirDiffEntry> entries;
  DirDiffCounts counts;
  std::vector<Queued> queue;
};

void count(DirDiffCounts& counts, DirStatus status) {
  switch (status) {
    case DirStatus::Same: ++counts.same; break;
    case DirStatus::Added: ++counts.added; break;
    case DirStatus::Removed: ++counts.removed; break;
    case DirStatus::Changed:
    case DirStatus::TypeChanged: ++counts.changed; break;
  }
}

// One side's metadata out of its table, its rel_path the real bytes: names
// that differ only in bytes that are not UTF-8 share a row and its text, but
// each side opens its own file.
DirFileMeta side_of(TreeEntry& entry) {
  DirFileMeta meta = std::move(entry.meta);
  if (!entry.real_rel.empty()) meta.rel_path = std::move(entry.real_rel);
  return meta;
}

// Each side's git rules judge the path as that side has it; either one
// leaving it out leaves the row out.
bool git_ignored(const std::optional<GitIgnore>& left_rules, const std::optional<GitIgnore>& right_rules,
                 const TreeEntry* l, const TreeEntry* r) {
  const TreeEntry* any = l ? l : r;
  if (left_rules && left_rules->ignored(any->open_rel(), any->meta.is_dir)) return true;
  any = r ? r : l;
  return right_rules && right_rules->ignored(any->open_rel(), any->meta.is_dir);
}

// Takes the metadata out of both tables.
JoinedTrees join_trees(memory::HugeVector<TreeEntry>& L, memory::HugeVector<TreeEntry>& R, const GlobSet& ignore,
                       const std::optional<GitIgnore>& left_rules, const std::optional<GitIgnore>& right_rules,
                       std::uint64_t size_tolerance) {
  JoinedTrees out;
  out.entries.reserve(std::max(L.size(), R.size()));
  // Both tables are sorted by byte order: merging them walks the union in
  // order, each path once.
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < L.size() || j < R.size()) {
    TreeEntry* l = nullptr;
    TreeEntry* r = nullptr;
    if (j == R.size() || (i < L.size() && L[i].meta.rel_path < R[j].meta.rel_path)) {
      l = &L[i++];
    } else if (i == L.size() || R[j].meta.rel_path < L[i].meta.rel_path) {
      r = &R[j++];
    } else {
      l = &L[i++];
      r = &R[j++];
    }
    const std::string& path = l ? l->meta.rel_path : r->meta.rel_path;
    if (!ignore.empty() && ignore.matches(path)) continue;
    if ((left_rules || right_rules) && git_ignored(left_rules, right_rules, l, r)) continue;

    DirDiffEntry entry;
    entry.rel_path = path;
    if (!r) {
      entry.status = DirStatus::Removed;
    } else if (!l) {
      entry.status = DirStatus::Added;
    } else {
      ++out.counts.total_compared;
      const PairVerdict verdict = classify_pair(l->meta, r->meta, l->special || r->special, size_tolerance);
      entry.status = verdict.status;
      if (verdict.needs_content) out.queue.push_back({out.entries.size()});
    }
    count(out.counts, entry.status);
    if (l) entry.left = side_of(*l);
    if (r) entry.right = side_of(*r);
    out.entries.push_back(std::move(entry));
  }
  return out;
}

}  // namespace

PairVerdict classify_pair(const DirFileMeta& left, const DirFileMeta& right, bool special,
                          std::uint64_t size_tolerance) {
  if (left.is_dir && right.is_dir) return {DirStatus::Same, false};
  if (left.is_dir != right.is_dir) return {DirStatus::TypeChanged, false};
  if (abs_diff(left.size, right.size) > size_tolerance) return {DirStatus::Changed, false};
  const bool close_times = abs_diff(left.mtime_ms, right.mtime_ms) <= static_cast<std::uint64_t>(MTIME_SLACK_MS);
  // FIFOs, sockets and devices are judged by metadata alone: their content
  // is never read.
  if (special) return {close_times ? DirStatus::Same : DirStatus::Changed, false};
  if (close_times && left.size >= QUICK_SAME_MIN_SIZE) return {DirStatus::Same, false};
  return {DirStatus::Changed, true};
}

std::expected<DirDiffResult, Failure> compare_dirs(const std::string& left_root, const std::string& right_root,
                                                   const DirDiffOptions& options, tasks::Progress* progress) {
  return detail::compare_dirs_limited(left_root, right_root, options, MAX_TREE_ENTRIES, progress);
}

std::expected<DirDiffResult, Failure> detail::compare_dirs_limited(const std::string& left_root,
                                                                   const std::string& right_root,
                                                                   const DirDiffOptions& options,
                                                                   std::size_t max_entries,
                                                                   tasks::Progress* progress,
                                                                   const std::function<void()>& between_phases) {
  if (!is_directory(left_root))
    return std::unexpected(Failure(FailureKind::NotAFolder, fmt::format("左侧不是目录：{}", left_root),
                                   {{"path", left_root}, {"side", "left"}}));
  if (!is_directory(right_root))
    return std::unexpected(Failure(FailureKind::NotAFolder, fmt::format("右侧不是目录：{}", right_root),
                                   {{"path", right_root}, {"side", "right"}}));

  tasks::begin_phase(progress, "walk");
  // Each walk waits on its own system calls: the two sides go at once. A
  // failure on the left is reported first, as if they had gone in turn.
  std::expected<TreeTable, Failure> left_tree;
  std::expected<TreeTable, Failure> right_tree;
  runtime::run_both([&] { left_tree = walk_tree(left_root, max_entries, progress); },
                    [&] { right_tree = walk_tree(right_root, max_entries, progress); });
  if (!left_tree) return std::unexpected(std::move(left_tree.error()));
  if (!right_tree) return std::unexpected(std::move(right_tree.error()));

  auto ignore = GlobSet::compile(options.ignore_patterns);
  if (!ignore) return std::unexpected(std::move(ignore.error()));

  DirDiffResult result;
  result.left_root = left_root;
  result.right_root = right_root;
  if (!left_tree->warnings.empty()) result.warning = left_tree->warnings.front();
  else if (!right_tree->warnings.empty()) result.warning = right_tree->warnings.front();

  const std::optional<GitIgnore> left_rules = side_ignore_rules(left_root, *left_tree, options);
  const std::optional<GitIgnore> right_rules = side_ignore_rules(right_root, *right_tree, options);
  JoinedTrees joined =
      join_trees(left_tree->entries, right_tree->entries, *ignore, left_rules, right_rules, options.size_tolerance);
  result.entries = std::move(joined.entries);
  result.counts = joined.counts;
  // The tables have given up their contents: free them before reading files.
  left_tree = TreeTable{};
  right_tree = TreeTable{};

  const std::vector<Queued>& queue = joined.queue;
  if (between_phases) between_phases();
  if (!queue.empty()) {
    tasks::begin_phase(progress, "content", queue.size());
    const std::vector<std::uint8_t> same = compare_contents(queue, left_root, right_root, result.entries, progress);
    if (tasks::is_cancelled(progress)) return std::unexpected(std::string(tasks::CANCELLED));
    for (std::size_t k = 0; k < queue.size(); ++k) {
      if (!same[k]) continue;
      result.entries[queue[k].entry].status = DirStatus::Same;
      ++result.counts.same;
      --result.counts.changed;
    }
  }
  return result;
}

}  // namespace sidelane::dir
