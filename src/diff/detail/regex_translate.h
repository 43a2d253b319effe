// Makes RE2's Perl classes follow Unicode. RE2 defines \d \w \s (and \D \W
// \S) over ASCII only, while user patterns must treat "٣" as a digit, "é" and
// "漢" as word characters and U+3000 as white space. The translation rewrites
// those escapes into Unicode property classes before the pattern is compiled:
//
//   \d  ->  \p{Nd}                    \D  ->  \P{Nd}
//   \w  ->  [\p{L}\p{M}\p{Nd}\p{Pc}]  \W  ->  [^\p{L}\p{M}\p{Nd}\p{Pc}]
//   \s  ->  [\x{9}-\x{D}\x{20}\x{85}\x{A0}\x{1680}\x{2000}-\x{200A}
//            \x{2028}-\x{2029}\x{202F}\x{205F}\x{3000}]
//   \S  ->  the same class negated
//
// Word characters are letters, marks, decimal digits and connector
// punctuation (the "_" family), by General_Category alone. The Unicode
// regular-expression guideline's \w (Alphabetic, marks, Nd, Pc, Join_Control)
// is a superset by 368 code points (Unicode 15): letter numbers such as "Ⅻ"
// (Nl), circled and squared letters such as "Ⓐ" (So) and the joiners
// U+200C/U+200D (Cf) are word characters there but not here. White space is
// the White_Space property, the same table the white-space options use
// (unicode_text.h).
//
// Inside a bracket class the escape becomes the class's items without their
// own brackets, so [\d_] is [\p{Nd}_]. \W and \S have no such short item
// form; they are written out as the explicit code-point ranges of their
// complement (read from RE2's own tables, so [\W] and [^\w] always agree),
// which keeps combinations such as [^\W\d] (letters, marks and "_") exact.
//
// Left untouched: escaped backslashes (\\d is a backslash and a "d"), text
// quoted by \Q...\E, Unicode groups \p{..} and \P{..}, and everything else.
//
// Remaining differences from fully Unicode-aware matching:
//   - \b and \B are word boundaries by ASCII word characters; RE2 has no
//     look-around to express a Unicode boundary. So "\bcafé\b" does not
//     find "café" in "un café noir": "é" and the space after it are both
//     non-word characters to \b. Patterns can spell a boundary out instead,
//     for example (^|\W)café(\W|$).
//   - POSIX names inside brackets ([[:digit:]], [[:alpha:]], [[:space:]] and
//     the rest) keep RE2's ASCII definitions, as their RE2 syntax documents.
//   - A pattern whose wider classes would take RE2's compiled program over its
//     memory budget (\w{1000}, say) is compiled as written, with RE2's ASCII
//     classes, rather than rejected.
//   - Membership of \p{..} follows the Unicode version built into RE2, which
//     can trail the one the lower-casing tables come from by a release.
#pragma once

#include <string>
#include <string_view>

namespace sidelane::diff::detail {

// Expects a pattern that RE2 accepts. The result is accepted too, unless the
// wider classes push the compiled program over RE2's memory budget.
[[nodiscard]] std::string translate_unicode_classes(std::string_view pattern);

}  // namespace sidelane::diff::detail
