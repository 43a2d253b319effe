/*
 * Turns glob ignore patterns into RE2 syntax and tests paths against all of them at once.
 * Translator walks a pattern one character at a time, writing regex text for stars, classes and
 * {a,b} groups and escaping the rest. GlobSet::compile adds each result to one RE2::Set anchored
 * at both ends. matches asks the set and falls back to single RE2 objects, built on first need,
 * when the set's DFA runs out of memory.
 */
#include "dir/glob.h"

#include <fmt/format.h>

#include "encoding/utf8.h"

namespace sidelane::dir {
namespace {

RE2::Options glob_options() {
  RE2::Options options;
  options.set_encoding(RE2::Options::EncodingUTF8);
  options.set_case_sensitive(true);
  options.set_dot_nl(true);  // names may hold line feeds
  options.set_log_errors(false);
  // 64 MiB, for the set and for each fallback regex; a set needing more fails Compile, which is
  // reported as LimitExceeded.
  options.set_max_mem(64 << 20);
  return options;
}

// One code point starting at p[i], as its UTF-8 bytes; the input is a JSON
// string and so valid UTF-8.
std::string_view next_char(std::string_view s, std::size_t& i) {
  const std::size_t start = i;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  (void)encoding::utf8_next(p, s.size(), i);
  return s.substr(start, i - start);
}

char32_t code_point_of(std::string_view ch) {
  std::size_t i = 0;
  return encoding::utf8_next(reinterpret_cast<const unsigned char*>(ch.data()), ch.size(), i);
}

// A literal character for use outside or inside a class.
void append_literal(std::string& out, std::string_view ch) {
  // One byte: letters, digits, "_" and bytes from 0x80 pass as they are, NUL becomes "\x00", and
  // any other byte is escaped, so "." or "+" stay literal both in and out of a class.
  if (ch.size() == 1) {
    const char c = ch[0];
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      static_cast<unsigned char>(c) >= 0x80;
    if (c == '\0') {
      out += "\\x00";
      return;
    }
    if (!word) out += '\\';
    out += c;
    return;
  }
  out.append(ch);
}

class Translator {
 public:
  // m_original keeps the pattern as typed, for error messages.
  explicit Translator(std::string_view pattern) : m_glob(pattern), m_original(pattern) {
    // A backslash is a separator, never an escape.
    for (char& c : m_glob)
      if (c == '\\') c = '/';
  }

  std::expected<std::string, std::string> run() {
    std::size_t i = 0;
    while (i < m_glob.size()) {
      const char c = m_glob[i];
      if (c == '*') {
        star(i);
      } else if (c == '?') {
        // Any one character, including "/" and, with dot_nl, a line feed.
        m_out += '.';
        ++i;
      } else if (c == '[') {
        if (auto cls = char_class(i); !cls) return std::unexpected(std::move(cls.error()));
      } else if (c == '{') {
        // Groups do not nest: "{a,{b,c}}" fails here.
        if (m_in_alt) return fail("nested alternate groups are not allowed");
        m_in_alt = true;
        m_out += "(?:";
        ++i;
      } else if (c == '}' && m_in_alt) {
        m_in_alt = false;
        m_out += ')';
        ++i;
      } else if (c == '}') {
        return fail("unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)");
      } else if (c == ',' && m_in_alt) {
        m_out += '|';
        ++i;
      } else {
        append_literal(m_out, next_char(m_glob, i));
      }
    }
    if (m_in_alt) return fail("unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)");
    return std::move(m_out);
  }

 private:
  std::unexpected<std::string> fail(std::string_view kind) const {
    return std::unexpected(fmt::format("error parsing glob '{}': {}", m_original, kind));
  }

  bool boundary_before(std::size_t i) const {
    if (i == 0) return true;
    const char prev = m_glob[i - 1];
    return prev == '/' || (m_in_alt && (prev == '{' || prev == ','));
  }
  bool boundary_after(std::size_t j) const {
    if (j == m_glob.size()) return true;
    const char next = m_glob[j];
    return next == '/' || (m_in_alt && (next == ',' || next == '}'));
  }

  // `*` is any run; `**` standing as a whole component is any number of
  // whole components ("**/x" also matches "x", "a/**/b" also "a/b").
  void star(std::size_t& i) {
    std::size_t j = i;
    while (j < m_glob.size() && m_glob[j] == '*') ++j;
    // Exactly two stars; a run of three or more always becomes ".*".
    const bool double_star = j - i == 2;
    if (double_star && boundary_before(i) && boundary_after(j) && j < m_glob.size() && m_glob[j] == '/') {
      m_out += "(?:.*/)?";
      i = j + 1;
      return;
    }
    m_out += ".*";
    i = j;
  }

  std::expected<void, std::string> char_class(std::size_t& i) {
    std::size_t j = i + 1;
    bool negated = false;
    if (j < m_glob.size() && (m_glob[j] == '!' || m_glob[j] == '^')) {
      negated = true;
      ++j;
    }
    std::string body;
    bool first = true;
    for (;;) {
      if (j >= m_glob.size()) return fail("unclosed character class; missing ']'");
      // A "]" right after "[" or "[!" is a member: "[]a]" holds "]" and "a".
      if (m_glob[j] == ']' && !first) {
        ++j;
        break;
      }
      first = false;
      const std::string_view lo = next_char(m_glob, j);
      // A range needs a "-" followed by something other than the closing "]".
      if (j + 1 < m_glob.size() && m_glob[j] == '-' && m_glob[j + 1] != ']') {
        ++j;
        const std::string_view hi = next_char(m_glob, j);
        // Code points, not bytes, are compared: "[z-a]" fails with a message naming 'z' > 'a'.
        if (code_point_of(lo) > code_point_of(hi))
          return fail(fmt::format("invalid range; '{}' > '{}'", lo, hi));
        append_literal(body, lo);
        body += '-';
        append_literal(body, hi);
      } else {
        append_literal(body, lo);
      }
    }
    m_out += negated ? "[^" : "[";
    m_out += body;
    m_out += ']';
    i = j;
    return {};
  }

  std::string m_glob;
  std::string m_original;
  std::string m_out;
  bool m_in_alt = false;
};

}  // namespace

std::expected<std::string, std::string> glob_to_regex(std::string_view pattern) {
  return Translator(pattern).run();
}

std::expected<GlobSet, Failure> GlobSet::compile(const std::vector<std::string>& patterns) {
  auto invalid = [](const std::string& pattern, const std::string& cause) {
    return std::unexpected(Failure(FailureKind::BadPattern, fmt::format("忽略模式无效 `{}`: {}", pattern, cause),
                                   {{"rule", "ignore_glob"}, {"pattern", pattern}, {"cause", cause}}));
  };
  GlobSet out;
  // No patterns means no set, so matches always returns false.
  if (patterns.empty()) return out;
  auto set = std::make_unique<RE2::Set>(glob_options(), RE2::ANCHOR_BOTH);
  for (const auto& pattern : patterns) {
    auto regex = glob_to_regex(pattern);
    // The first bad pattern ends the compile, and later ones go unchecked.
    if (!regex) return invalid(pattern, regex.error());
    std::string error;
    if (set->Add(*regex, &error) < 0)
      return invalid(pattern, "error parsing regex: " + error);
    // Kept only to build the fallback regexes in matches.
    out.m_regexes.push_back(std::move(*regex));
  }
  if (!set->Compile())
    return std::unexpected(Failure(FailureKind::LimitExceeded,
                                   "忽略模式编译失败: the combined patterns exceed the matcher's memory budget",
                                   {{"cause", "the combined patterns exceed the matcher's memory budget"}}));
  out.m_set = std::move(set);
  return out;
}

bool GlobSet::matches(std::string_view path) const {
  if (!m_set) return false;
  RE2::Set::ErrorInfo info{RE2::Set::kNoError};
  // Which patterns matched is not needed, only whether any did.
  if (m_set->Match(re2::StringPiece(path.data(), path.size()), nullptr, &info)) return true;
  // A plain miss; only an error reported by the set goes on to the fallback.
  if (info.kind == RE2::Set::kNoError) return false;
  // The set's DFA gave up on this path: test the patterns one by one.
  if (m_fallback.empty()) {
    // Built once, on the first path the set cannot decide, and reused afterwards.
    for (const auto& regex : m_regexes) m_fallback.push_back(std::make_unique<RE2>(regex, glob_options()));
  }
  for (const auto& re : m_fallback)
    if (RE2::FullMatch(re2::StringPiece(path.data(), path.size()), *re)) return true;
  return false;
}

}  // namespace sidelane::dir
