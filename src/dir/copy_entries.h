// Copying a folder comparison's entry from one root to the other: a file,
// or a folder with everything below it.
//
//   auto r = copy_entry("/data/left", "/data/right", "src/app.c", false, progress);
//   if (r.outcome == CopyOutcome::Exists) ask_before_overwriting(r.existing);
//
// Each file is written through files::FileReplacement (a copy killed
// half-way leaves the old file or the new one, never a mix; foreign links in
// shared folders are refused) and then given the source's mode bits (less
// set-user-ID and set-group-ID) and modification time. Sources are read
// beneath their root with no link followed; links, pipes and devices below a
// copied folder are passed over, as the comparison passes them over.
// Missing folders on the way to the target are made.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "failure/failure.h"
#include "tasks/progress.h"

namespace sidelane::dir {

enum class CopyOutcome { Copied, Exists, Failed };

struct CopyResult {
  CopyOutcome outcome = CopyOutcome::Copied;
  std::optional<Failure> failure;      // the first failure below the entry
  std::vector<std::string> existing;   // files left as they were, overwrite not given
  std::uint64_t files_copied = 0;
};

// overwrite: existing files are replaced; without it they stay and are
// listed in existing. progress advances per file; once cancelled, the copy
// stops before the next file (files already written stay).
[[nodiscard]] CopyResult copy_entry(const std::string& from_root, const std::string& to_root, const std::string& rel,
                                    bool overwrite, tasks::Progress* progress = nullptr);

}  // namespace sidelane::dir
