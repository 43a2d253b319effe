// Comparison options: which differences to overlook, and how one side's
// lines become comparison keys.
//
//   auto rules = CompiledRules::compile(options);
//   if (!rules) return std::unexpected(rules.error());
//   PreparedSide side = prepare_side(lines, options, *rules);
#pragma once

#include <cstddef>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "failure/failure.h"

namespace re2 {
class RE2;
}

namespace sidelane::diff {

struct IgnoreOptions {
  bool ignore_case = false;
  bool ignore_all_whitespace = false;
  bool ignore_ws_change = false;
  std::vector<std::string> ignore_line_patterns;
  std::vector<std::string> normalize_patterns;

  // At least one flag set or one pattern list non-empty.
  [[nodiscard]] bool active() const;
};

// Replaces every normalisation match: NUL N O R M NUL. Ordinary text holds no
// NUL, so the placeholder never meets look-alike text.
inline constexpr std::string_view NORMALIZE_PLACEHOLDER{"\0NORM\0", 6};

class CompiledRules {
 public:
  // Fails with the user-visible message naming the first invalid pattern.
  // Failure: bad_pattern (rule, pattern, cause).
  [[nodiscard]] static std::expected<CompiledRules, Failure> compile(const IgnoreOptions& options);

  [[nodiscard]] bool ignores_line(std::string_view line) const;
  [[nodiscard]] const std::vector<std::shared_ptr<const re2::RE2>>& normalizers() const {
    return m_normalizers;
  }

 private:
  std::vector<std::shared_ptr<const re2::RE2>> m_ignore_lines;
  std::vector<std::shared_ptr<const re2::RE2>> m_normalizers;
};

struct PreparedSide {
  std::vector<std::string> keys;      // comparison key of every kept line
  std::vector<std::size_t> line_map;  // kept position -> file line index
};

[[nodiscard]] PreparedSide prepare_side(std::span<const std::string_view> lines,
                                        const IgnoreOptions& options, const CompiledRules& rules);

[[nodiscard]] std::string normalize_line(std::string_view line, const IgnoreOptions& options,
                                         const CompiledRules& rules);

}  // namespace sidelane::diff
