/*
 * Applies gitignore rules to paths: add_lines parses each rule file into Rule records, stored in
 * precedence order and indexed by folder. git_wildmatch, through wildmatch_from and match_class,
 * matches one pattern against a text. ignored checks each ancestor folder, then the path itself,
 * through decide, which reads only the rule files of those folders, newest first and each file's
 * last rule first.
 */
#include "dir/gitignore.h"

#include <algorithm>
#include <cctype>
#include <functional>

namespace sidelane::dir {
namespace {

// "[...]" at pattern[i] (just past the "["): whether c is in the class, and
// where the class ends (one past "]"); npos when it never closes.
struct ClassMatch {
  bool matched = false;
  // npos also marks an unclosed class, which wildmatch_from takes as no match.
  std::size_t end = std::string_view::npos;
};

bool in_named_class(std::string_view name, unsigned char c) {
  if (name == "alnum") return std::isalnum(c) != 0;
  if (name == "alpha") return std::isalpha(c) != 0;
  if (name == "blank") return c == ' ' || c == '\t';
  if (name == "cntrl") return std::iscntrl(c) != 0;
  if (name == "digit") return std::isdigit(c) != 0;
  if (name == "graph") return std::isgraph(c) != 0;
  if (name == "lower") return std::islower(c) != 0;
  if (name == "print") return std::isprint(c) != 0;
  if (name == "punct") return std::ispunct(c) != 0;
  if (name == "space") return std::isspace(c) != 0;
  if (name == "upper") return std::isupper(c) != 0;
  if (name == "xdigit") return std::isxdigit(c) != 0;
  return false;
}

ClassMatch match_class(std::string_view p, std::size_t i, unsigned char c) {
  bool negated = false;
  // The negation is applied once at the end, so members are gathered as positives.
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
    negated = true;
    ++i;
  }
  bool matched = false;
  bool first = true;
  // A "]" right after "[" or "[!" is a member, not the close: "[]a]" holds "]" and "a".
  while (i < p.size() && (first || p[i] != ']')) {
    first = false;
    if (p.substr(i, 2) == "[:") {
      const std::size_t close = p.find(":]", i + 2);
      if (close != std::string_view::npos) {
        matched |= in_named_class(p.substr(i + 2, close - i - 2), c);
        i = close + 2;
        continue;
      }
    }
    unsigned char low = static_cast<unsigned char>(p[i]);
    if (low == '\\' && i + 1 < p.size()) low = static_cast<unsigned char>(p[++i]);
    ++i;
    unsigned char high = low;
    // A "-" before "]" is literal, so "[a-]" holds "a" and "-"; a reversed range such as "[z-a]"
    // matches nothing.
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      high = static_cast<unsigned char>(p[i + 1]);
      i += 2;
      if (high == '\\' && i < p.size()) high = static_cast<unsigned char>(p[i++]);
    }
    if (low <= c && c <= high) matched = true;
  }
  if (i >= p.size()) return {};
  return {matched != negated, i + 1};
}

bool wildmatch_from(std::string_view p, std::size_t pi, std::string_view t, std::size_t ti) {
  while (pi < p.size()) {
    const char c = p[pi];
    if (c == '*') {
      const bool double_star = pi + 1 < p.size() && p[pi + 1] == '*';
      const bool starts_component = pi == 0 || p[pi - 1] == '/';
      const bool ends_component = pi + 2 == p.size() || (pi + 2 < p.size() && p[pi + 2] == '/');
      // Only "**" filling a whole component is special; in "a**b" the stars act as one "*".
      if (double_star && starts_component && ends_component) {
        if (pi + 2 == p.size()) return true;  // everything below
        // "**/": none or more whole folders.
        const std::size_t rest = pi + 3;
        for (std::size_t k = ti;; ++k) {
          if ((k == ti || t[k - 1] == '/') && wildmatch_from(p, rest, t, k)) return true;
          if (k == t.size()) return false;
        }
      }
      while (pi < p.size() && p[pi] == '*') ++pi;  // any other run of stars is one "*"
      // The star's span grows one character at a time and stops at a "/", though the rest is still
      // tried at the slash itself.
      for (std::size_t k = ti;; ++k) {
        if (wildmatch_from(p, pi, t, k)) return true;
        if (k == t.size() || t[k] == '/') return false;
      }
    }
    if (ti == t.size()) return false;
    const auto tc = static_cast<unsigned char>(t[ti]);
    if (c == '?') {
      if (tc == '/') return false;
      ++pi;
    } else if (c == '[') {
      if (tc == '/') return false;
      const ClassMatch m = match_class(p, pi + 1, tc);
      if (m.end == std::string_view::npos || !m.matched) return false;
      pi = m.end;
    } else {
      char literal = c;
      if (c == '\\' && pi + 1 < p.size()) literal = p[++pi];
      if (literal != t[ti]) return false;
      ++pi;
    }
    ++ti;
  }
  return ti == t.size();
}

// Trailing spaces go unless the last one is escaped ("a\ " keeps "a ").
std::string_view trim_trailing_spaces(std::string_view line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] == ' ') {
    std::size_t backslashes = 0;
    for (std::size_t k = end - 1; k > 0 && line[k - 1] == '\\'; --k) ++backslashes;
    if (backslashes % 2 == 1) break;
    --end;
  }
  return line.substr(0, end);
}

std::string_view name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool git_wildmatch(std::string_view pattern, std::string_view text) { return wildmatch_from(pattern, 0, text, 0); }

void GitIgnore::add_lines(std::string_view base, std::string_view text) {
  RuleFile file{std::string(base), {}};
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Tested before trimming; "\#" is not a comment and reaches the matcher, where the backslash
    // makes "#" literal.
    if (line.empty() || line.front() == '#') continue;
    line = trim_trailing_spaces(line);
    Rule rule;
    if (!line.empty() && line.front() == '!') {
      rule.negated = true;
      line.remove_prefix(1);
    }
    // The "/" is removed before anchoring is judged, so "build/" matches folders only, yet matches
    // a "build" folder at any depth.
    if (!line.empty() && line.back() == '/') {
      rule.dir_only = true;
      line.remove_suffix(1);
    }
    // A leading or inner "/" anchors: "/a" and "a/b" match from the file's folder, while "a"
    // matches a name anywhere.
    rule.anchored = line.find('/') != std::string_view::npos;
    if (!line.empty() && line.front() == '/') line.remove_prefix(1);
    if (line.empty()) continue;
    rule.pattern = std::string(line);
    file.rules.push_back(std::move(rule));
  }
  // A file without rules takes no slot in m_files.
  if (file.rules.empty()) return;
  m_by_base[file.base].push_back(m_files.size());
  m_files.push_back(std::move(file));
}

int GitIgnore::decide(std::string_view rel_path, bool is_dir) const {
  // The files of the folders above the path (the root's included), latest first.
  std::vector<std::size_t> files;
  const auto take = [&](std::string_view folder) {
    if (auto it = m_by_base.find(std::string(folder)); it != m_by_base.end())
      files.insert(files.end(), it->second.begin(), it->second.end());
  };
  // For "a/b/c.txt" these are the folders "", "a" and "a/b"; a folder's own file never applies to
  // the folder itself.
  take({});
  for (std::size_t slash = rel_path.find('/'); slash != std::string_view::npos;
       slash = rel_path.find('/', slash + 1))
    take(rel_path.substr(0, slash));
  // A higher index was added later and so ranks higher.
  std::ranges::sort(files, std::greater<>());
  for (const std::size_t index : files) {
    const RuleFile& file = m_files[index];
    // Base "a" turns "a/b/c.txt" into "b/c.txt".
    const std::string_view below = file.base.empty() ? rel_path : rel_path.substr(file.base.size() + 1);
    // Last rule first: the first hit decides, which is git's last-match-wins.
    for (auto it = file.rules.rbegin(); it != file.rules.rend(); ++it) {
      const Rule& rule = *it;
      if (rule.dir_only && !is_dir) continue;
      const bool hit = rule.anchored ? git_wildmatch(rule.pattern, below) : git_wildmatch(rule.pattern, name_of(below));
      if (hit) return rule.negated ? -1 : 1;
    }
  }
  return 0;
}

bool GitIgnore::ignored(std::string_view rel_path, bool is_dir) const {
  if (m_files.empty()) return false;
  // git does not look inside an ignored folder: nothing below it comes back.
  for (std::size_t slash = rel_path.find('/'); slash != std::string_view::npos;
       slash = rel_path.find('/', slash + 1)) {
    // With "build/" and "!build/keep.txt", "build/keep.txt" is ignored here, at the check of
    // "build", before the negation is ever seen.
    if (decide(rel_path.substr(0, slash), true) > 0) return true;
  }
  return decide(rel_path, is_dir) > 0;
}

}  // namespace sidelane::dir
