#include "bigfile/equal_line_ends.h"

#include <algorithm>
#include <cstring>

namespace sidelane::bigfile {
namespace {

// Length of the common prefix of a and b, compared a block at a time.
std::size_t common_prefix(std::string_view a, std::string_view b) {
  constexpr std::size_t BLOCK = 4096;
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  while (i + BLOCK <= n && std::memcmp(a.data() + i, b.data() + i, BLOCK) == 0) i += BLOCK;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Length of the common suffix of a and b.
std::size_t common_suffix(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t k = 0;
  while (k < n && a[a.size() - 1 - k] == b[b.size() - 1 - k]) ++k;
  return k;
}

std::size_t count_line_feeds(std::string_view s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n')); }

// Lines of a run that starts at a line start: its line feeds plus an
// unterminated last line.
std::size_t lines_of(std::string_view s) {
  return count_line_feeds(s) + (!s.empty() && s.back() != '\n' ? 1 : 0);
}

bool starts_line(std::string_view run, std::size_t pos) { return pos == 0 || run[pos - 1] == '\n'; }

}  // namespace

EqualLineEnds equal_line_ends(std::string_view a, std::string_view b, std::size_t margin_lines) {
  EqualLineEnds ends;
  const std::size_t same = common_prefix(a, b);
  if (same == a.size() && same == b.size()) {
    ends.prefix_bytes = same;
  } else {
    // Cut back to the last line feed inside the common bytes: a line only
    // partly shared is not equal.
    const void* feed = same == 0 ? nullptr : ::memrchr(a.data(), '\n', same);
    ends.prefix_bytes = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - a.data()) + 1 : 0;
  }
  ends.prefix_lines = lines_of(a.substr(0, ends.prefix_bytes));

  const std::string_view rest_a = a.substr(ends.prefix_bytes);
  const std::string_view rest_b = b.substr(ends.prefix_bytes);
  const std::size_t shared = common_suffix(rest_a, rest_b);
  // The suffix starts at a line start on both sides. Inside the shared bytes
  // the byte before a candidate start is the same on both sides; only the
  // whole shared run needs both sides checked.
  std::size_t start = rest_a.size() - shared;
  if (!(starts_line(rest_a, start) && starts_line(rest_b, rest_b.size() - shared))) {
    const void* feed = std::memchr(rest_a.data() + start, '\n', shared);
    start = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - rest_a.data()) + 1 : rest_a.size();
  }
  for (std::size_t kept = 0; kept < margin_lines && start < rest_a.size(); ++kept) {
    const void* feed = std::memchr(rest_a.data() + start, '\n', rest_a.size() - start);
    start = feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - rest_a.data()) + 1 : rest_a.size();
  }
  ends.suffix_bytes = rest_a.size() - start;
  ends.suffix_lines = lines_of(rest_a.substr(start));
  return ends;
}

}  // namespace sidelane::bigfile
