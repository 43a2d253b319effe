// Deterministic three-way merge inputs for the benchmarks.
//
//   merge_gen LINES EDITS_PER_SIDE CONFLICTS SEED BASE LEFT RIGHT
//
// The base has LINES source-like lines. Each side gets EDITS_PER_SIDE edits
// (replacing, inserting or deleting one to three lines) at places the other
// side leaves alone, and CONFLICTS places get a different change on each
// side. Edit places are at least two lines apart, so no two edits touch and
// a correct merge reports exactly CONFLICTS conflicts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"

namespace {

using sidelane::bench::SplitMix;

const char* const WORDS[] = {"value", "count", "index", "buffer", "result", "offset", "length", "node",
                             "left",  "right", "total", "item",   "entry",  "state",  "cache",  "limit"};
const char* const COMMON[] = {"", "}", "    }", "    return 0;", "        break;", "#endif"};

// Base lines are one in ten a common one (blank, a brace); changed lines
// are always unique, so that the diff cannot align them with base lines.
std::string make_line(SplitMix& rng, const char* tag) {
  const bool changed = std::string_view(tag) != "compute";
  if (!changed && rng.below(10) == 0) return COMMON[rng.below(std::size(COMMON))];
  std::string line(4 * (1 + rng.below(3)), ' ');
  line += WORDS[rng.below(16)];
  line += '_';
  line += std::to_string(rng.next() % 100000000);
  line += " = ";
  line += tag;
  line += "(";
  line += WORDS[rng.below(16)];
  line += ", ";
  line += std::to_string(rng.next() % 1000000);
  line += ");";
  return line;
}

// One side's change at a base position: replace `remove` lines with `insert`.
struct Edit {
  std::size_t at = 0;
  std::size_t remove = 0;
  std::vector<std::string> insert;
};

Edit random_edit(SplitMix& rng, std::size_t at, const char* tag) {
  Edit e{at, 0, {}};
  switch (rng.below(3)) {
    case 0: e.remove = 1 + rng.below(3); break;  // replace
    case 1: break;                               // insert
    default: e.remove = 1 + rng.below(3); return e;  // delete
  }
  for (std::size_t k = 1 + rng.below(3); k > 0; --k) e.insert.push_back(make_line(rng, tag));
  return e;
}

std::vector<std::string> apply(const std::vector<std::string>& base, const std::vector<Edit>& edits) {
  std::vector<std::string> out;
  out.reserve(base.size() + base.size() / 10);
  std::size_t pos = 0;
  for (const Edit& e : edits) {
    out.insert(out.end(), base.begin() + static_cast<std::ptrdiff_t>(pos), base.begin() + static_cast<std::ptrdiff_t>(e.at));
    out.insert(out.end(), e.insert.begin(), e.insert.end());
    pos = e.at + e.remove;
  }
  out.insert(out.end(), base.begin() + static_cast<std::ptrdiff_t>(pos), base.end());
  return out;
}

void write(const char* path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const auto& l : lines) out << l << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::fprintf(stderr, "usage: merge_gen LINES EDITS_PER_SIDE CONFLICTS SEED BASE LEFT RIGHT\n");
    return 2;
  }
  const std::size_t lines = std::strtoull(argv[1], nullptr, 10);
  const std::size_t per_side = std::strtoull(argv[2], nullptr, 10);
  const std::size_t conflicts = std::strtoull(argv[3], nullptr, 10);
  SplitMix rng{std::strtoull(argv[4], nullptr, 10)};

  std::vector<std::string> base;
  base.reserve(lines);
  for (std::size_t i = 0; i < lines; ++i) base.push_back(make_line(rng, "compute"));

  // Evenly spaced slots, shuffled and dealt out: conflicts first, then the
  // left's and the right's own edits. A slot is at least 5 lines wide, so an
  // edit of up to 3 lines at its start leaves 2 untouched lines after it.
  const std::size_t slots = conflicts + 2 * per_side;
  const std::size_t width = lines / std::max<std::size_t>(slots, 1);
  if (width < 5) {
    std::fprintf(stderr, "merge_gen: too many edits for %zu lines\n", lines);
    return 2;
  }
  std::vector<std::size_t> owner(slots);  // 0 conflict, 1 left, 2 right
  for (std::size_t i = 0; i < slots; ++i) owner[i] = i < conflicts ? 0 : i < conflicts + per_side ? 1 : 2;
  for (std::size_t i = slots; i > 1; --i) std::swap(owner[i - 1], owner[rng.below(i)]);

  std::vector<Edit> left, right;
  for (std::size_t i = 0; i < slots; ++i) {
    const std::size_t at = i * width + 1;
    if (owner[i] != 2) left.push_back(random_edit(rng, at, "left_change"));
    if (owner[i] != 1) right.push_back(random_edit(rng, at, "right_change"));
    if (owner[i] == 0 && left.back().insert.empty() && right.back().insert.empty()) {
      // Two deletions could agree by chance; a conflict needs disagreeing sides.
      right.back().insert.push_back(make_line(rng, "right_change"));
    }
  }
  write(argv[5], base);
  write(argv[6], apply(base, left));
  write(argv[7], apply(base, right));
  return 0;
}
