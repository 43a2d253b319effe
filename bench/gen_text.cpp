// Deterministic text pairs for the benchmarks.
//
//   gen_text scattered LINES EDITS SEED OUT_LEFT OUT_RIGHT
//   gen_text middle LINES REWRITTEN SEED OUT_LEFT OUT_RIGHT
//
// Lines look like source code: mostly unique statements of 40-80 bytes, with
// about one line in ten a common one (blank, a brace, a return) so that both
// unique anchors and repeated lines occur.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using sidelane::bench::SplitMix;

const char* const WORDS[] = {"value", "count", "index", "buffer", "result", "offset", "length", "node",
                             "left",  "right", "total", "item",   "entry",  "state",  "cache",  "limit"};
const char* const COMMON[] = {"", "}", "    }", "    return 0;", "        break;", "#endif"};

std::string make_line(SplitMix& rng) {
  if (rng.below(10) == 0) return COMMON[rng.below(std::size(COMMON))];
  std::string line(4 * (1 + rng.below(3)), ' ');
  line += WORDS[rng.below(16)];
  line += '_';
  line += std::to_string(rng.next() % 100000000);
  line += " = compute(";
  line += WORDS[rng.below(16)];
  line += ", ";
  line += std::to_string(rng.next() % 1000000);
  line += ", \"";
  const std::size_t tail = 8 + rng.below(24);
  for (std::size_t i = 0; i < tail; ++i) line += static_cast<char>('a' + rng.below(26));
  line += "\");";
  return line;
}

void write(const char* path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& l : lines) out << l << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: gen_text scattered|middle LINES EDITS SEED LEFT RIGHT\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::size_t lines = std::strtoull(argv[2], nullptr, 10);
  const std::size_t edits = std::strtoull(argv[3], nullptr, 10);
  SplitMix rng{std::strtoull(argv[4], nullptr, 10)};

  std::vector<std::string> left;
  left.reserve(lines);
  for (std::size_t i = 0; i < lines; ++i) left.push_back(make_line(rng));
  std::vector<std::string> right;
  right.reserve(lines + edits);

  if (mode == "middle") {
    const std::size_t from = (lines - edits) / 2;
    right.assign(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(from));
    for (std::size_t i = 0; i < edits; ++i) right.push_back(make_line(rng));
    right.insert(right.end(), left.begin() + static_cast<std::ptrdiff_t>(from + edits), left.end());
  } else {
    // Each edit replaces, inserts or deletes one to three lines at a random place.
    std::vector<char> edit_at(lines, 0);
    for (std::size_t i = 0; i < edits; ++i) edit_at[rng.below(lines)] = static_cast<char>(1 + rng.below(3));
    for (std::size_t i = 0; i < lines; ++i) {
      switch (edit_at[i]) {
        case 1:  // replace
          right.push_back(make_line(rng));
          break;
        case 2:  // insert before
          for (std::size_t k = 1 + rng.below(3); k > 0; --k) right.push_back(make_line(rng));
          right.push_back(left[i]);
          break;
        case 3:  // delete
          break;
        default:
          right.push_back(left[i]);
      }
    }
  }
  write(argv[5], left);
  write(argv[6], right);
  return 0;
}
