// Ignore rules written as a .gitignore file is, and git's way of applying
// them to a tree.
//
//   GitIgnore ignore;
//   ignore.add_lines("", read(".git/info/exclude"));   // lowest precedence first
//   ignore.add_lines("", read(".gitignore"));
//   ignore.add_lines("src", read("src/.gitignore"));   // a deeper file wins
//   if (ignore.ignored("src/app.log", false)) skip();
//
// Lines: blank lines and lines starting with "#" are skipped; "\#" and "\!"
// start a pattern with that character; trailing spaces are dropped unless
// escaped with a backslash; "!" re-includes; a trailing "/" matches folders
// only; a pattern with no other "/" matches a name at any depth, otherwise it
// is anchored to the folder of its file (a leading "/" only anchors). "*" and
// "?" never match "/"; "**" between slashes (or at either end) is any number
// of folders; "[...]" classes with "!" or "^" negation and ranges.
//
// A path is ignored when the last rule that matches it, among the rules of
// the folders above it (the deepest file wins), excludes it; and a path below
// an ignored folder is ignored whatever a later rule says, since git never
// looks inside such a folder.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sidelane::dir {

class GitIgnore {
 public:
  // Adds the lines of one rule file found in folder base ("" for the root,
  // components joined by "/"). Files added later take precedence over files
  // added earlier: add a folder's file after those of the folders above it.
  void add_lines(std::string_view base, std::string_view text);

  [[nodiscard]] bool empty() const { return m_files.empty(); }

  // rel_path: components joined by "/", no leading "/". is_dir: the path
  // itself is a folder (its parents always are).
  [[nodiscard]] bool ignored(std::string_view rel_path, bool is_dir) const;

 private:
  struct Rule {
    std::string pattern;  // without "!", leading and trailing "/"
    bool negated = false;
    bool dir_only = false;
    bool anchored = false;  // matched against the path under base, not the name
  };
  struct RuleFile {
    std::string base;  // folder of the file, "" for the root
    std::vector<Rule> rules;
  };
  // The decision of the last matching rule for this one path: +1 ignored,
  // -1 re-included, 0 no rule matches.
  [[nodiscard]] int decide(std::string_view rel_path, bool is_dir) const;

  std::vector<RuleFile> m_files;  // in precedence order, lowest first
  // Folder -> its files' places in m_files: a path looks only at the files
  // of the folders above it, however many folders have their own.
  std::unordered_map<std::string, std::vector<std::size_t>> m_by_base;
};

// git's wildmatch with slashes significant: true when pattern matches all of text.
[[nodiscard]] bool git_wildmatch(std::string_view pattern, std::string_view text);

}  // namespace sidelane::dir
