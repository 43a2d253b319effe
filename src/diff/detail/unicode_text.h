// Unicode text helpers for comparison keys: the white-space set, white-space
// removal and collapsing, and full lower-casing. All of them accept any bytes:
// well-formed UTF-8 is handled by code point, anything else is kept as is.
//
//   std::string key = "  Ab\u3000 C ";
//   detail::collapse_white_space(key);  // "Ab C"
//   detail::lower_case(key);            // "ab c"
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sidelane::diff::detail {

struct CodePointRange {
  char32_t first;
  char32_t last;  // inclusive
};

// The characters with the Unicode White_Space property. The regular-expression
// translation writes \s from this same table, so a pattern's \s and the
// white-space options always agree.
inline constexpr std::array<CodePointRange, 10> WHITE_SPACE_RANGES{{
    {0x0009, 0x000D},
    {0x0020, 0x0020},
    {0x0085, 0x0085},
    {0x00A0, 0x00A0},
    {0x1680, 0x1680},
    {0x2000, 0x200A},
    {0x2028, 0x2029},
    {0x202F, 0x202F},
    {0x205F, 0x205F},
    {0x3000, 0x3000},
}};

[[nodiscard]] bool is_white_space(char32_t c);

// Deletes every white-space character.
void remove_white_space(std::string& text);

// Replaces each maximal run of white space by one U+0020 and drops white space
// at both ends.
void collapse_white_space(std::string& text);

// Full Unicode lower-casing in the root locale (one character may become
// several; Greek capital sigma becomes final ς at the end of a word).
// Ill-formed UTF-8 bytes are left unchanged.
void lower_case(std::string& text);

}  // namespace sidelane::diff::detail
