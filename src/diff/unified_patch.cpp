#include "diff/unified_patch.h"

#include <algorithm>
#include <cstdio>

namespace sidelane::diff {
namespace {

constexpr std::string_view NO_NEWLINE = "\\ No newline at end of file\n";

// A name as patch tools read it: quoted with C escapes when it holds a
// quote, a backslash or a control character; a name with a space is ended
// by a tab so that readers do not take the space for the end.
std::string header_name(std::string_view prefix, std::string_view name) {
  const bool quote = std::ranges::any_of(name, [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '"' || c == '\\' || u < 0x20 || u == 0x7F;
  });
  std::string out;
  if (!quote) {
    out.append(prefix).append(name);
    if (name.find(' ') != std::string_view::npos) out += '\t';
    return out;
  }
  out += '"';
  out.append(prefix);
  for (const char c : name) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char octal[5];
          std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned char>(c));
          out += octal;
        } else {
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

// "-l,s" / "+l,s" of a hunk header: l is the first line (1-based), or the
// line before the hunk when it holds no line of that side; ",1" is left out.
std::string header_range(char sign, std::size_t start, std::size_t count) {
  std::string out(1, sign);
  out += std::to_string(count == 0 ? start : start + 1);
  if (count != 1) out += "," + std::to_string(count);
  return out;
}

class PatchWriter {
 public:
  PatchWriter(const PatchSide& left, const PatchSide& right) : m_left(left), m_right(right) {}

  void line(char sign, const PatchSide& side, std::size_t index) {
    const std::string_view text = side.lines[index];
    m_out += sign;
    m_out.append(text);
    if (!text.ends_with('\n')) {
      // Only a side's last line lacks a line feed (or ends in a lone CR).
      m_out += '\n';
      if (index + 1 == side.lines.size()) m_out.append(NO_NEWLINE);
    }
  }

  void context(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) line(' ', m_left, i);
  }

  void change(const Hunk& h) {
    for (std::size_t i = h.a_start; i < h.a_start + h.a_count; ++i) line('-', m_left, i);
    for (std::size_t i = h.b_start; i < h.b_start + h.b_count; ++i) line('+', m_right, i);
  }

  std::string& out() { return m_out; }

 private:
  const PatchSide& m_left;
  const PatchSide& m_right;
  std::string m_out;
};

}  // namespace

std::string unified_patch(const PatchSide& left, const PatchSide& right, std::span<const Hunk> hunks,
                          std::size_t context) {
  if (hunks.empty()) return {};
  PatchWriter w(left, right);
  w.out() += "--- " + header_name("a/", left.name) + "\n";
  w.out() += "+++ " + header_name("b/", right.name) + "\n";
  // Lines the right side gained before the current group: its new start is
  // its old start moved by them.
  std::ptrdiff_t shift = 0;
  for (std::size_t first = 0; first < hunks.size();) {
    std::size_t last = first;
    while (last + 1 < hunks.size() &&
           hunks[last + 1].a_start - (hunks[last].a_start + hunks[last].a_count) <= 2 * context)
      ++last;
    const std::size_t old_start = hunks[first].a_start - std::min(context, hunks[first].a_start);
    const std::size_t old_end =
        std::min(left.lines.size(), hunks[last].a_start + hunks[last].a_count + context);
    std::ptrdiff_t growth = 0;
    for (std::size_t i = first; i <= last; ++i)
      growth += static_cast<std::ptrdiff_t>(hunks[i].b_count) - static_cast<std::ptrdiff_t>(hunks[i].a_count);
    const std::size_t old_count = old_end - old_start;
    const auto new_count = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_count) + growth);
    const auto new_start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(old_start) + shift);
    w.out() += "@@ " + header_range('-', old_start, old_count) + " " + header_range('+', new_start, new_count) + " @@\n";
    std::size_t at = old_start;
    for (std::size_t i = first; i <= last; ++i) {
      w.context(at, hunks[i].a_start);
      w.change(hunks[i]);
      at = hunks[i].a_start + hunks[i].a_count;
    }
    w.context(at, old_end);
    shift += growth;
    first = last + 1;
  }
  return std::move(w.out());
}

}  // namespace sidelane::diff
