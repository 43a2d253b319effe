// Ignore patterns of the folder comparison: globs compiled to one RE2 set.
//
//   auto set = GlobSet::compile({"*.log", "**/node_modules", "build/**"});
//   if (!set) fail(set.error());            // the user-visible message
//   if (set->matches("src/app.log")) skip();
//
// Rules: the whole relative path is matched, case-sensitively;
// "/" separates and a backslash in a pattern also means "/"; `*` is any run
// of characters and `?` any one character, "/" included; `**` as a whole
// component is any number of components; `[...]` classes with `!`/`^`
// negation and ranges; `{a,b}` alternatives.
#pragma once

#include <re2/re2.h>
#include <re2/set.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"

namespace sidelane::dir {

// One glob as an RE2 regular expression (unanchored text; the set anchors
// both ends). The error is the fault's description, e.g.
// "error parsing glob '[a': unclosed character class; missing ']'".
[[nodiscard]] std::expected<std::string, std::string> glob_to_regex(std::string_view pattern);

class GlobSet {
 public:
  // Fails with "忽略模式无效 `{pattern}`: {reason}" for the first pattern
  // that does not compile, or "忽略模式编译失败: {reason}".
  // Failures: bad_pattern (rule "ignore_glob", pattern, cause), limit_exceeded.
  [[nodiscard]] static std::expected<GlobSet, Failure> compile(const std::vector<std::string>& patterns);

  [[nodiscard]] bool empty() const { return !m_set; }
  [[nodiscard]] bool matches(std::string_view path) const;

 private:
  std::unique_ptr<RE2::Set> m_set;
  std::vector<std::string> m_regexes;
  // Built only if the set's DFA runs out of memory on some path.
  mutable std::vector<std::unique_ptr<RE2>> m_fallback;
};

}  // namespace sidelane::dir
