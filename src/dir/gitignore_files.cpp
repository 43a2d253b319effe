/*
 * Gathers one side's GitIgnore: side_ignore_rules uses read_beneath to read .git/info/exclude and
 * every .gitignore the walk listed, shallower first. It then adds the option lines and a ".git"
 * rule, and each addition outranks the ones before it.
 */
#include "dir/gitignore_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "files/regular_file.h"

namespace sidelane::dir {
namespace {

// A rule file larger than this is not a rule file anyone wrote by hand.
constexpr off_t MAX_RULE_FILE_BYTES = 4 * 1024 * 1024;

// Returns nullopt only when the open fails; an oversized file gives an empty string, and a failed
// read keeps the bytes already read, both of which add_lines accepts.
std::optional<std::string> read_beneath(int root_fd, const std::string& rel) {
  struct stat st {};
  auto fd = files::open_regular_file(root_fd, rel.c_str(), files::FollowLinks::None, st);
  if (!fd) return std::nullopt;
  std::string bytes;
  if (st.st_size <= MAX_RULE_FILE_BYTES) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(*fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
  }
  ::close(*fd);
  return bytes;
}

std::string_view folder_of(std::string_view rel) {
  const std::size_t slash = rel.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : rel.substr(0, slash);
}

}  // namespace

std::optional<GitIgnore> side_ignore_rules(const std::string& root, const TreeTable& tree,
                                          const DirDiffOptions& options) {
  if (!options.use_gitignore && options.ignore_lines.empty()) return std::nullopt;
  GitIgnore rules;
  if (options.use_gitignore) {
    const int root_fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A root that cannot be opened skips the rule files, but not the option lines and ".git" added
    // below.
    if (root_fd >= 0) {
      if (auto exclude = read_beneath(root_fd, ".git/info/exclude")) rules.add_lines("", *exclude);
      std::vector<const TreeEntry*> rule_files;
      for (const TreeEntry& entry : tree.entries) {
        const std::string& rel = entry.open_rel();
        if (!entry.meta.is_dir && !entry.special && (rel == ".gitignore" || rel.ends_with("/.gitignore")))
          rule_files.push_back(&entry);
      }
      // Byte order can put a folder's file after a subfolder's ("a/-x/" sorts
      // before "a/."): order by depth so a deeper file always wins.
      std::ranges::stable_sort(rule_files, {}, [](const TreeEntry* e) { return std::ranges::count(e->open_rel(), '/'); });
      // The sort is stable, so files of the same depth keep their byte order.
      for (const TreeEntry* entry : rule_files) {
        if (auto text = read_beneath(root_fd, entry->open_rel())) rules.add_lines(folder_of(entry->open_rel()), *text);
      }
      ::close(root_fd);
    }
  }
  // Each option line is a root-level file added after every .gitignore, so it overrides them.
  for (const std::string& line : options.ignore_lines) rules.add_lines("", line);
  // Added last, so no "!.git" can re-include a ".git" at any depth.
  if (options.use_gitignore) rules.add_lines("", ".git");
  return rules;
}

}  // namespace sidelane::dir
