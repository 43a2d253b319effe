#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../support/run_process.h"
#include "../support/temp_dir.h"
#include "dir/gitignore.h"
#include "tree_builder.h"

namespace {

using sidelane::dir::git_wildmatch;
using sidelane::dir::GitIgnore;
using sidelane::test_support::put_dir;
using sidelane::test_support::put_file;
using sidelane::test_support::run_process;
using sidelane::test_support::TempDir;

// The tree every rule set is tried on; a trailing "/" marks an empty folder.
const std::vector<std::string> TREE = {
    "a.log",           "keep.log",          "notes.txt",         "# hash.txt",        "!bang.txt",
    "trail ",          "build/out.o",       "src/build/gen.c",   "src/main.c",        "src/app.log",
    "src/keep.log",    "dist/bundle.js",    "lib/dist",          "node_modules/x/y.js", "pkg/node_modules/z.js",
    "a/b",             "a/x/b",             "a/x/y/b",           "a/xb",              "docs/api/index.md",
    "docs/guide.md",   "logs/today.log",    "logs/keep/me.log",  "sub/.gitignore",    "sub/local.tmp",
    "sub/deep/x.tmp",  "sub/deep/keep.tmp", "cache/",            "data1.csv",         "dataA.csv",
    "foo/bar/baz.c",   "tmp/a.tmp",
};

struct Case {
  const char* name;
  std::map<std::string, std::string> rule_files;  // path -> content; "" base for ".gitignore"
};

const std::vector<Case> CASES = {
    {"name_at_any_depth_with_everything_below", {{".gitignore", "node_modules\nbuild\n"}}},
    {"folders_only", {{".gitignore", "dist/\ncache/\n"}}},
    {"star_suffix_and_reinclude", {{".gitignore", "*.log\n!keep.log\n"}}},
    {"anchored_at_root", {{".gitignore", "/build\n/a.log\n"}}},
    {"double_star_between", {{".gitignore", "a/**/b\n"}}},
    {"double_star_prefix_and_suffix", {{".gitignore", "**/dist\ndocs/**\n"}}},
    {"no_reinclude_below_an_excluded_folder", {{".gitignore", "logs/\n!logs/keep/me.log\n!keep/\n"}}},
    {"reinclude_after_contents_excluded", {{".gitignore", "logs/*\n!logs/keep/\n"}}},
    {"comments_escapes_trailing_spaces", {{".gitignore", "# notes.txt\n\\#*\n\\!bang.txt\nnotes.txt   \ntrail\\ \n"}}},
    {"classes_and_question_mark", {{".gitignore", "data[0-9].csv\n[!a-z]*.md\n?.log\n"}}},
    {"middle_slash_anchors", {{".gitignore", "src/build\nbar/baz.c\nfoo/*/baz.c\n"}}},
    {"deeper_file_wins", {{".gitignore", "*.tmp\n"}, {"sub/.gitignore", "!*.tmp\ndeep/x.tmp\n"}}},
    {"deeper_file_relative_patterns", {{"sub/.gitignore", "/local.tmp\ndeep/\n"}}},
    {"info_exclude_under_gitignore", {{".git/info/exclude", "*.txt\n*.c\n"}, {".gitignore", "!notes.txt\n"}}},
};

// Every path of the tree, folders included, without the trailing "/".
std::vector<std::string> all_paths() {
  std::set<std::string> out;
  for (std::string path : TREE) {
    if (path.ends_with('/')) path.pop_back();
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      out.insert(path.substr(0, slash));
    out.insert(path);
  }
  return {out.begin(), out.end()};
}

bool is_folder(const std::string& path) {
  for (const std::string& entry : TREE) {
    if (entry == path + "/" || entry.starts_with(path + "/")) return true;
  }
  return false;
}

// git found on PATH: the process runner takes a full path.
std::string git_program() {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t colon = dirs.find(':', start);
    if (colon == std::string::npos) colon = dirs.size();
    const std::string candidate = dirs.substr(start, colon - start) + "/git";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = colon + 1;
  }
  return "/usr/bin/git";
}

// What git says of each path, asked in a fresh repository holding the tree.
std::set<std::string> ignored_by_git(const Case& c) {
  TempDir repo;
  EXPECT_EQ(run_process(git_program(), {"init", "-q", repo.path().string()}).exit_code, 0);
  for (const std::string& path : TREE) {
    if (path.ends_with('/')) put_dir(repo.path(), path);
    else if (!path.ends_with(".gitignore")) put_file(repo.path(), path, "x");
  }
  for (const auto& [path, content] : c.rule_files) repo.write(path, content);
  std::string input;
  for (const std::string& path : all_paths()) input += path + "\n";
  const auto result = run_process(git_program(), {"-C", repo.path().string(), "check-ignore", "--no-index", "--stdin"}, {},
                                  input, {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null"});
  EXPECT_NE(result.exit_code, 128) << result.err;
  std::set<std::string> out;
  std::size_t start = 0;
  for (std::size_t nl = result.out.find('\n'); nl != std::string::npos; nl = result.out.find('\n', start)) {
    out.insert(result.out.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

std::set<std::string> ignored_by_matcher(const Case& c) {
  GitIgnore ignore;
  if (auto it = c.rule_files.find(".git/info/exclude"); it != c.rule_files.end()) ignore.add_lines("", it->second);
  // Shallower files first: a deeper file takes precedence.
  for (const auto& [path, content] : c.rule_files) {
    if (path == ".gitignore") ignore.add_lines("", content);
  }
  for (const auto& [path, content] : c.rule_files) {
    if (path.ends_with("/.gitignore")) ignore.add_lines(path.substr(0, path.rfind('/')), content);
  }
  std::set<std::string> out;
  for (const std::string& path : all_paths()) {
    if (ignore.ignored(path, is_folder(path))) out.insert(path);
  }
  return out;
}

class GitIgnoreAgainstGit : public testing::TestWithParam<Case> {};

TEST_P(GitIgnoreAgainstGit, IgnoresWhatGitIgnores) {
  const Case& c = GetParam();
  const std::set<std::string> by_git = ignored_by_git(c);
  ASSERT_FALSE(by_git.empty()) << "every rule set ignores something; git answered nothing";
  EXPECT_EQ(ignored_by_matcher(c), by_git);
}

INSTANTIATE_TEST_SUITE_P(Rules, GitIgnoreAgainstGit, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(GitWildmatch, SlashesAreSignificant) {
  struct Row {
    const char* pattern;
    const char* text;
    bool matches;
  };
  for (const Row& row : std::vector<Row>{
           {"*.c", "a.c", true},
           {"*.c", "d/a.c", false},
           {"a?c", "a/c", false},
           {"[a/]x", "/x", false},
           {"**", "a/b/c", true},
           {"**/b", "b", true},
           {"a/**", "a", false},
           {"a**b", "a/b", false},
           {"a/**/b", "a/b", true},
           {"\\*", "*", true},
           {"\\*", "x", false},
           {"[[:digit:]]x", "7x", true},
           {"[unclosed", "u", false},
       }) {
    EXPECT_EQ(git_wildmatch(row.pattern, row.text), row.matches) << row.pattern << " / " << row.text;
  }
}

}  // namespace
