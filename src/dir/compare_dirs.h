// Comparing two directory trees.
//
//   auto result = compare_dirs("/a", "/b", {});   // tolerance 0, no patterns
//   if (!result) show(result.error());            // e.g. "左侧不是目录：/a"
//   for (const DirDiffEntry& e : result->entries) ...
#pragma once

#include <expected>
#include <functional>
#include <string>

#include "dir/dir_types.h"
#include "failure/failure.h"
#include "tasks/progress.h"

namespace sidelane::dir {

// A pure function of the two trees and the options; writes nothing. The
// content check fans out over one thread per core. progress, when
// given, shows the phases "walk" (entries found) and "content" (file pairs
// compared);
// once cancelled the comparison stops with tasks::CANCELLED. Failures of a
// kind: not_a_folder (path, side), bad_pattern and limit_exceeded of the
// ignore patterns.
[[nodiscard]] std::expected<DirDiffResult, Failure> compare_dirs(const std::string& left_root,
                                                                 const std::string& right_root,
                                                                 const DirDiffOptions& options,
                                                                 tasks::Progress* progress = nullptr);

// What the metadata says of a path found on both sides. needs_content: the
// status is Changed until the two files' bytes are compared. special: either
// side is a FIFO, socket or device, judged by metadata alone.
struct PairVerdict {
  DirStatus status = DirStatus::Same;
  bool needs_content = false;
};
[[nodiscard]] PairVerdict classify_pair(const DirFileMeta& left, const DirFileMeta& right, bool special,
                                        std::uint64_t size_tolerance);

namespace detail {
// compare_dirs with another per-side walk limit, for tests of truncation;
// between_phases, when given, runs after the walks and before any file is
// read, for tests of trees that change in between.
[[nodiscard]] std::expected<DirDiffResult, Failure> compare_dirs_limited(
    const std::string& left_root, const std::string& right_root, const DirDiffOptions& options,
    std::size_t max_entries, tasks::Progress* progress = nullptr, const std::function<void()>& between_phases = {});
}  // namespace detail

}  // namespace sidelane::dir
