#include "diff/detail/regex_translate.h"

#include <re2/re2.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "diff/detail/unicode_text.h"
#include "encoding/utf8.h"

namespace sidelane::diff::detail {

namespace {

constexpr char32_t MAX_CODE_POINT = 0x10FFFF;
constexpr char32_t FIRST_SURROGATE = 0xD800;
constexpr char32_t LAST_SURROGATE = 0xDFFF;

// Word characters as bracket-class items: letters, marks, decimal digits and
// connector punctuation.
constexpr std::string_view WORD_ITEMS = R"(\p{L}\p{M}\p{Nd}\p{Pc})";
constexpr std::string_view DIGIT_ITEM = R"(\p{Nd})";
constexpr std::string_view NON_DIGIT_ITEM = R"(\P{Nd})";

void append_code_point(std::string& out, char32_t c) {
  char hex[8];
  const auto [end, ec] = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16);
  assert(ec == std::errc{} && "append_code_point: code point does not fit");
  out += "\\x{";
  for (const char* h = hex; h != end; ++h) out += static_cast<char>(std::toupper(static_cast<unsigned char>(*h)));
  out += '}';
}

void append_range(std::string& out, char32_t first, char32_t last) {
  append_code_point(out, first);
  if (last != first) {
    out += '-';
    append_code_point(out, last);
  }
}

[[nodiscard]] std::string build_space_items() {
  std::string items;
  for (const CodePointRange& r : WHITE_SPACE_RANGES) append_range(items, r.first, r.last);
  return items;
}

// The complement runs over every rune RE2 knows, surrogates included, exactly
// as RE2 complements a negated class itself.
[[nodiscard]] std::string build_non_space_items() {
  std::string items;
  char32_t next = 0;
  for (const CodePointRange& r : WHITE_SPACE_RANGES) {
    if (next < r.first) append_range(items, next, r.first - 1);
    next = r.last + 1;
  }
  if (next <= MAX_CODE_POINT) append_range(items, next, MAX_CODE_POINT);
  return items;
}

// RE2's Unicode tables decide what \p{L} and the others contain, and no
// interface hands them out. So the complement of the word class is read back
// from RE2 itself: every scalar value in ascending order, scanned once for the
// runs that the negated word class matches. That is a 4 MB scan taking about
// a tenth of a second, so it is done lazily, once per process, and only when a
// pattern has \W inside brackets.
[[nodiscard]] std::string build_non_word_items() {
  std::string all;
  constexpr std::size_t ALL_SCALARS_UTF8_BYTES = 4'382'592;  // 128·1 + 1920·2 + 61440·3 + 1048576·4
  all.reserve(ALL_SCALARS_UTF8_BYTES);
  for (char32_t c = 0; c <= MAX_CODE_POINT; ++c) {
    if (c == FIRST_SURROGATE) c = LAST_SURROGATE + 1;
    char buffer[encoding::MAX_UTF8_BYTES];
    all.append(buffer, encoding::write_utf8(buffer, c));
  }

  std::string items;
  // Surrogates cannot appear in the scanned text; RE2's complement has them.
  append_range(items, FIRST_SURROGATE, LAST_SURROGATE);

  RE2::Options options;
  options.set_log_errors(false);
  // Without capture groups RE2 finds each run's bounds with its DFAs alone.
  const RE2 non_word_run("[^" + std::string(WORD_ITEMS) + "]+", options);
  assert(non_word_run.ok() && "build_non_word_items: word class rejected");
  const auto* bytes = reinterpret_cast<const unsigned char*>(all.data());
  const auto is_continuation = [&](std::size_t i) { return (bytes[i] & 0xC0) == 0x80; };
  re2::StringPiece run;
  for (std::size_t pos = 0;
       pos < all.size() && non_word_run.Match(all, pos, all.size(), RE2::UNANCHORED, &run, 1);) {
    const auto start = static_cast<std::size_t>(run.data() - all.data());
    const std::size_t end = start + run.size();
    // The scanned text is well-formed: the last character of the run starts
    // at the last byte before end that is not a continuation byte.
    std::size_t last_start = end - 1;
    while (is_continuation(last_start)) --last_start;
    std::size_t i = start;
    const char32_t first = encoding::utf8_next(bytes, all.size(), i);
    i = last_start;
    const char32_t last = encoding::utf8_next(bytes, all.size(), i);
    append_range(items, first, last);
    pos = end;
  }
  return items;
}

[[nodiscard]] const std::string& space_items() {
  static const std::string items = build_space_items();
  return items;
}

[[nodiscard]] const std::string& non_space_items() {
  static const std::string items = build_non_space_items();
  return items;
}

[[nodiscard]] const std::string& non_word_items() {
  static const std::string items = build_non_word_items();
  return items;
}

// Replacement for a Perl class escape standing on its own.
[[nodiscard]] std::optional<std::string> standalone_class(char escape) {
  switch (escape) {
    case 'd': return std::string(DIGIT_ITEM);
    case 'D': return std::string(NON_DIGIT_ITEM);
    case 'w': return "[" + std::string(WORD_ITEMS) + "]";
    case 'W': return "[^" + std::string(WORD_ITEMS) + "]";
    case 's': return "[" + space_items() + "]";
    case 'S': return "[^" + space_items() + "]";
    default: return std::nullopt;
  }
}

// Replacement for a Perl class escape inside a bracket class: items only.
[[nodiscard]] std::optional<std::string_view> class_items(char escape) {
  switch (escape) {
    case 'd': return DIGIT_ITEM;
    case 'D': return NON_DIGIT_ITEM;
    case 'w': return WORD_ITEMS;
    case 'W': return non_word_items();
    case 's': return space_items();
    case 'S': return non_space_items();
    default: return std::nullopt;
  }
}

// Byte length of the UTF-8 sequence a lead byte announces (1 for anything
// that is not a multi-byte lead; the pattern has been validated by RE2).
[[nodiscard]] std::size_t sequence_length(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xF0) return 4;
  if (b >= 0xE0) return 3;
  if (b >= 0xC0) return 2;
  return 1;
}

// Length of a Unicode group escape at pattern[pos] (\pL or \p{Greek}), the way
// RE2 reads it: a braced name runs to the first '}'.
[[nodiscard]] std::size_t unicode_group_length(std::string_view pattern, std::size_t pos) {
  const std::size_t name = pos + 2;
  if (name >= pattern.size()) return pattern.size() - pos;
  if (pattern[name] == '{') {
    const std::size_t close = pattern.find('}', name);
    return (close == std::string_view::npos ? pattern.size() : close + 1) - pos;
  }
  return std::min(2 + sequence_length(pattern[name]), pattern.size() - pos);
}

// Copies the escape at pattern[pos] as it stands (a Unicode group such as
// \p{Greek}, else the backslash and one byte) and returns the position after it.
[[nodiscard]] std::size_t copy_escape(std::string_view pattern, std::size_t pos, std::string& out) {
  const char kind = pattern[pos + 1];
  const std::size_t length = (kind == 'p' || kind == 'P') ? unicode_group_length(pattern, pos) : 2;
  out.append(pattern.substr(pos, length));
  return pos + length;
}

}  // namespace

std::string translate_unicode_classes(std::string_view pattern) {
  std::string out;
  out.reserve(pattern.size() + 64);
  const std::size_t n = pattern.size();
  bool in_class = false;
  // RE2 reads ']' as a literal when it is the first item of a class.
  bool first_item = false;
  std::size_t i = 0;
  while (i < n) {
    const char c = pattern[i];
    const char next = i + 1 < n ? pattern[i + 1] : '\0';

    if (in_class) {
      if (c == ']' && !first_item) {
        in_class = false;
        out += c;
        ++i;
        continue;
      }
      first_item = false;
      if (c == '[' && next == ':') {
        // A POSIX name such as [:alpha:]: RE2 takes everything up to the first
        // ":]" as the name, so a ']' inside it does not close the class.
        if (const std::size_t close = pattern.find(":]", i + 2); close != std::string_view::npos) {
          out.append(pattern.substr(i, close + 2 - i));
          i = close + 2;
          continue;
        }
      }
      if (c == '\\' && i + 1 < n) {
        if (const auto items = class_items(next)) {
          out.append(*items);
          i += 2;
          // RE2 reads a '-' right after a class escape as a literal. The
          // inserted items may end in a plain code point, which the '-' would
          // otherwise join to the next character as a range.
          if (i < n && pattern[i] == '-') {
            out += "\\-";
            ++i;
          }
          continue;
        }
        i = copy_escape(pattern, i, out);
        continue;
      }
      out += c;
      ++i;
      continue;
    }

    if (c == '[') {
      in_class = true;
      first_item = true;
      out += c;
      ++i;
      if (i < n && pattern[i] == '^') {
        out += '^';
        ++i;
      }
      continue;
    }
    if (c == '\\' && i + 1 < n) {
      if (next == 'Q') {
        // Quoted literal text runs to the first \E or to the end.
        const std::size_t close = pattern.find("\\E", i + 2);
        const std::size_t stop = close == std::string_view::npos ? n : close + 2;
        out.append(pattern.substr(i, stop - i));
        i = stop;
        continue;
      }
      if (const auto replacement = standalone_class(next)) {
        out += *replacement;
        i += 2;
        continue;
      }
      i = copy_escape(pattern, i, out);
      continue;
    }
    out += c;
    ++i;
  }
  return out;
}

}  // namespace sidelane::diff::detail
