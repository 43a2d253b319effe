// One side's git ignore rules, gathered from the tree the walk found.
//
//   auto rules = side_ignore_rules("/data/left", tree, options);
//   if (rules && rules->ignored(entry.open_rel(), entry.meta.is_dir)) skip();
#pragma once

#include <optional>
#include <string>

#include "dir/dir_types.h"
#include "dir/gitignore.h"
#include "dir/walk.h"

namespace sidelane::dir {

// Empty when options ask for no git rules. Otherwise, lowest precedence
// first: the root's .git/info/exclude and every .gitignore of the tree,
// shallower before deeper (when use_gitignore), then options.ignore_lines,
// then ".git" itself (when use_gitignore). Rule files are opened beneath the
// root without following links; one that cannot be read is passed over.
[[nodiscard]] std::optional<GitIgnore> side_ignore_rules(const std::string& root, const TreeTable& tree,
                                                        const DirDiffOptions& options);

}  // namespace sidelane::dir
