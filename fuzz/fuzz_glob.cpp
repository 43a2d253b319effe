// Ignore-pattern globs: any pattern compiles or is refused with a message,
// and a compiled set answers for any path. Input: patterns, one per line,
// then an empty line, then paths to match, one per line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dir/glob.h"
#include "fuzz_check.h"

namespace {

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find("\n\n");
  const std::vector<std::string> patterns = lines_of(input.substr(0, split));
  const std::vector<std::string> paths =
      split == std::string_view::npos ? std::vector<std::string>{} : lines_of(input.substr(split + 2));

  for (const std::string& p : patterns) (void)sidelane::dir::glob_to_regex(p);
  auto set = sidelane::dir::GlobSet::compile(patterns);
  if (!set) {
    FUZZ_CHECK(!set.error().message.empty());
    return 0;
  }
  for (const std::string& path : paths) (void)set->matches(path);
  return 0;
}
