// Tables of the full lowercase mapping in the root locale, generated at build
// time from the Unicode Character Database by tools/lower_case_tablegen.py.
//
//   std::int32_t v = BLOCKS[BLOCK_OF[c >> BLOCK_BITS]][c & (BLOCK_SIZE - 1)];
//   if (v >= MULTI) ... MULTI_LOWER[v - MULTI] ...   // several characters, UTF-8
//   else ... c + v ...                               // one character
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "diff/detail/unicode_text.h"

namespace sidelane::diff::detail::lower_case_tables {

inline constexpr unsigned BLOCK_BITS = 7;
inline constexpr std::size_t BLOCK_SIZE = std::size_t{1} << BLOCK_BITS;
// A table value from MULTI up is MULTI plus an index into MULTI_LOWER, not a
// difference: differences stay far below it (|d| <= 0x10FFFF).
inline constexpr std::int32_t MULTI = 0x40000000;

// The Unicode version of the data the tables come from, e.g. "15.0.0".
extern const char UNICODE_VERSION[];
extern const std::uint16_t BLOCK_OF[(0x10FFFF >> BLOCK_BITS) + 1];
extern const std::int32_t BLOCKS[][BLOCK_SIZE];
extern const std::string_view MULTI_LOWER[];
// Sorted, disjoint, not adjacent: for the Final_Sigma context of U+03A3.
extern const std::span<const CodePointRange> CASED;
extern const std::span<const CodePointRange> CASE_IGNORABLE;

}  // namespace sidelane::diff::detail::lower_case_tables
