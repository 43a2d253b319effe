// Bracket nesting of a JSON text, measured before a document is built:
// tearing down a deeply nested document recurses once per level.
#pragma once

#include <algorithm>
#include <string_view>

#include "json/string_end.h"

namespace sidelane::json {

// Deepest nesting of [ and { outside strings; stops counting past limit.
[[nodiscard]] inline int nesting_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = string_end(text, i);
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace sidelane::json
