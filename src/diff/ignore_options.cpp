#include "diff/ignore_options.h"

#include <re2/re2.h>

#include <utility>

#include "diff/detail/regex_translate.h"
#include "diff/detail/unicode_text.h"

namespace sidelane::diff {

namespace {

constexpr std::string_view IGNORE_LINE_ERROR_PREFIX = "忽略规则正则无效 `";
constexpr std::string_view NORMALIZE_ERROR_PREFIX = "容差规则正则无效 `";

using CompiledPattern = std::shared_ptr<const re2::RE2>;

[[nodiscard]] re2::RE2::Options pattern_options() {
  re2::RE2::Options options;  // UTF-8, case-sensitive, no flags
  options.set_log_errors(false);
  return options;
}

// Compiles the pattern as written first: its validity and RE2's error text
// must be those of what the user typed, not of the translation. A valid
// pattern is then compiled with Unicode-aware classes; should the wider
// classes exceed RE2's memory budget, the pattern as written is kept.
[[nodiscard]] std::expected<CompiledPattern, std::string> compile_pattern(const std::string& pattern) {
  const re2::RE2::Options options = pattern_options();
  auto as_written = std::make_shared<const re2::RE2>(pattern, options);
  if (!as_written->ok()) return std::unexpected(as_written->error());

  const std::string translated = detail::translate_unicode_classes(pattern);
  if (translated == pattern) return as_written;
  auto unicode = std::make_shared<const re2::RE2>(translated, options);
  if (!unicode->ok()) return as_written;
  return unicode;
}

// bad_pattern: rule is "ignore_line" or "normalize".
[[nodiscard]] Failure invalid_pattern(std::string_view prefix, std::string_view rule, std::string_view pattern,
                                      std::string_view cause) {
  std::string message;
  message.reserve(prefix.size() + pattern.size() + cause.size() + 3);
  message += prefix;
  message += pattern;
  message += "`: ";
  message += cause;
  return Failure(FailureKind::BadPattern, std::move(message),
                 {{"rule", std::string(rule)}, {"pattern", std::string(pattern)}, {"cause", std::string(cause)}});
}

}  // namespace

bool IgnoreOptions::active() const {
  return ignore_case || ignore_all_whitespace || ignore_ws_change || !ignore_line_patterns.empty() ||
         !normalize_patterns.empty();
}

std::expected<CompiledRules, Failure> CompiledRules::compile(const IgnoreOptions& options) {
  CompiledRules rules;
  rules.m_ignore_lines.reserve(options.ignore_line_patterns.size());
  for (const std::string& pattern : options.ignore_line_patterns) {
    auto compiled = compile_pattern(pattern);
    if (!compiled) {
      return std::unexpected(invalid_pattern(IGNORE_LINE_ERROR_PREFIX, "ignore_line", pattern, compiled.error()));
    }
    rules.m_ignore_lines.push_back(std::move(*compiled));
  }
  rules.m_normalizers.reserve(options.normalize_patterns.size());
  for (const std::string& pattern : options.normalize_patterns) {
    auto compiled = compile_pattern(pattern);
    if (!compiled) {
      return std::unexpected(invalid_pattern(NORMALIZE_ERROR_PREFIX, "normalize", pattern, compiled.error()));
    }
    rules.m_normalizers.push_back(std::move(*compiled));
  }
  return rules;
}

bool CompiledRules::ignores_line(std::string_view line) const {
  const re2::StringPiece text(line.data(), line.size());
  for (const CompiledPattern& pattern : m_ignore_lines) {
    if (re2::RE2::PartialMatch(text, *pattern)) return true;
  }
  return false;
}

std::string normalize_line(std::string_view line, const IgnoreOptions& options, const CompiledRules& rules) {
  std::string key(line);

  // GlobalReplace finds leftmost-first, non-overlapping matches and, after an
  // empty match, steps over one whole UTF-8 character. The rewrite is copied
  // byte for byte (NULs included); only a backslash would be special in it.
  const re2::StringPiece placeholder(NORMALIZE_PLACEHOLDER.data(), NORMALIZE_PLACEHOLDER.size());
  for (const auto& pattern : rules.normalizers()) re2::RE2::GlobalReplace(&key, *pattern, placeholder);

  if (options.ignore_all_whitespace) {
    detail::remove_white_space(key);
  } else if (options.ignore_ws_change) {
    detail::collapse_white_space(key);
  }

  if (options.ignore_case) detail::lower_case(key);
  return key;
}

PreparedSide prepare_side(std::span<const std::string_view> lines, const IgnoreOptions& options,
                          const CompiledRules& rules) {
  PreparedSide side;
  side.keys.reserve(lines.size());
  side.line_map.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (rules.ignores_line(lines[i])) continue;
    side.line_map.push_back(i);
    side.keys.push_back(normalize_line(lines[i], options, rules));
  }
  return side;
}

}  // namespace sidelane::diff
