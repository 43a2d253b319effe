// The progress line `sidelane call` keeps on a terminal's standard error
// while a long command runs.
#pragma once

#include <string>

#include "tasks/progress.h"

namespace sidelane::host {

// "hash 120/4000 (3%)", "chunks 1.5 GiB/8.0 GiB (18%)", "walk 52000": byte
// phases in binary units, an unknown total left out.
[[nodiscard]] std::string progress_line(const tasks::ProgressSnapshot& snapshot);

}  // namespace sidelane::host
