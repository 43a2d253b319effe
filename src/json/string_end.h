// Skipping a string literal while scanning a JSON text by hand, so that
// brackets, digits and quotes inside it are not taken for the text's own.
//
//   if (text[i] == '"') i = string_end(text, i);   // now at the closing quote
#pragma once

#include <cstddef>
#include <string_view>

namespace sidelane::json {

// The index of the quote that closes the string opened at text[open], or
// text.size() when the text ends first. A backslash escapes the next
// character.
[[nodiscard]] inline std::size_t string_end(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '"') return i;
  }
  return text.size();
}

}  // namespace sidelane::json
