// Deterministic pairs of large files for the large-file and binary
// benchmarks, written in a streaming fashion (memory stays small).
//
//   big_gen text   SIZE_MIB SEED OUT_LEFT OUT_RIGHT   # right: 3 lines changed in place
//   big_gen binary SIZE_MIB SEED OUT_LEFT OUT_RIGHT   # right: 5 bytes changed
//
// Text lines look like a service log, 60-110 bytes, nearly all distinct. The
// changed lines keep their length (one digit changes), at 10%, 50% and 90%
// of the file. Binary bytes are pseudo-random; the changed bytes sit at 1%,
// 30%, 30% + 1, 70% and the last byte.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using sidelane::bench::SplitMix;

const char* const LEVELS[] = {"INFO ", "WARN ", "DEBUG", "INFO ", "INFO "};
const char* const WORDS[] = {"request", "session", "cache",  "worker", "upload", "query",
                             "timeout", "retry",   "commit", "index",  "socket", "buffer"};

void append_line(std::string& out, SplitMix& rng, std::uint64_t line_no) {
  const std::uint64_t r = rng.next();
  char head[64];
  const int n = std::snprintf(head, sizeof head, "2024-03-%02u %02u:%02u:%02u.%03u %s [%s-%u] ",
                              static_cast<unsigned>(1 + r % 28), static_cast<unsigned>((r >> 8) % 24),
                              static_cast<unsigned>((r >> 16) % 60), static_cast<unsigned>((r >> 24) % 60),
                              static_cast<unsigned>((r >> 32) % 1000), LEVELS[(r >> 42) % 5],
                              WORDS[(r >> 45) % 12], static_cast<unsigned>((r >> 50) % 64));
  out.append(head, static_cast<std::size_t>(n));
  const std::uint64_t words = 2 + (r >> 56) % 5;
  for (std::uint64_t w = 0; w < words; ++w) {
    out += WORDS[rng.next() % 12];
    out += ' ';
  }
  out += "id=" + std::to_string(line_no) + " took " + std::to_string(rng.next() % 100000) + "us\n";
}

bool write_all(std::FILE* f, const std::string& s) { return std::fwrite(s.data(), 1, s.size(), f) == s.size(); }

int text(std::uint64_t size, std::uint64_t seed, std::FILE* left, std::FILE* right) {
  SplitMix rng{seed};
  const std::uint64_t marks[] = {size / 10, size / 2, size / 10 * 9};
  std::size_t next_mark = 0;
  std::uint64_t written = 0;
  std::uint64_t line_no = 0;
  std::string a;
  std::string b;
  std::string line;
  while (written < size) {
    line.clear();
    append_line(line, rng, line_no++);
    a += line;
    if (next_mark < 3 && written + line.size() > marks[next_mark]) {
      // One digit of the id changes: same length, different line.
      const std::size_t at = line.find("id=") + 3;
      line[at] = line[at] == '9' ? '1' : static_cast<char>(line[at] + 1);
      ++next_mark;
    }
    b += line;
    written += line.size();
    if (a.size() >= (1u << 20)) {
      if (!write_all(left, a) || !write_all(right, b)) return 1;
      a.clear();
      b.clear();
    }
  }
  return write_all(left, a) && write_all(right, b) ? 0 : 1;
}

int binary(std::uint64_t size, std::uint64_t seed, std::FILE* left, std::FILE* right) {
  SplitMix rng{seed};
  const std::uint64_t changes[] = {size / 100, size / 10 * 3, size / 10 * 3 + 1, size / 10 * 7, size - 1};
  std::vector<char> buffer(1u << 20);
  for (std::uint64_t at = 0; at < size; at += buffer.size()) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - at));
    for (std::size_t i = 0; i < n; i += 8) {
      const std::uint64_t v = rng.next();
      std::memcpy(buffer.data() + i, &v, std::min<std::size_t>(8, n - i));
    }
    if (std::fwrite(buffer.data(), 1, n, left) != n) return 1;
    for (const std::uint64_t c : changes) {
      if (c >= at && c < at + n) buffer[c - at] = static_cast<char>(~buffer[c - at]);
    }
    if (std::fwrite(buffer.data(), 1, n, right) != n) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: big_gen text|binary SIZE_MIB SEED OUT_LEFT OUT_RIGHT\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::uint64_t size = std::strtoull(argv[2], nullptr, 10) << 20;
  const std::uint64_t seed = std::strtoull(argv[3], nullptr, 10);
  std::FILE* left = std::fopen(argv[4], "wb");
  std::FILE* right = std::fopen(argv[5], "wb");
  if (left == nullptr || right == nullptr) {
    std::perror("big_gen");
    return 1;
  }
  const int rc = mode == "text" ? text(size, seed, left, right) : binary(size, seed, left, right);
  if (std::fclose(left) != 0 || std::fclose(right) != 0 || rc != 0) {
    std::perror("big_gen");
    return 1;
  }
  return 0;
}
