// Saving throughput of the text encoder and writer: a generated
// 1,000,000-line text saved in every encoding, the temporary file flushed to
// disk and renamed as in a real save. Median of five runs per encoding.
//
//   merge_save OUT_FOLDER [LINES [TEXT_OUT]]
//
// With TEXT_OUT the generated lines are also written there as UTF-8 with
// LF, for the whole-command runs and the peers of bench/merge_three.sh.
//
// Lines are source-like, one in eight carrying a Chinese comment, so that the
// UTF-16 and GBK encoders see multi-byte characters. MB/s is the UTF-8 text
// (what the command receives) per second; the written size is also shown.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "merge/save_text.h"

namespace {

std::vector<std::string> make_lines(std::size_t n) {
  const char* const COMMENTS[] = {"// 计算结果", "// 合并左右两侧", "// 保存文件编码"};
  std::vector<std::string> lines;
  lines.reserve(n);
  std::uint64_t state = 42;
  for (std::size_t i = 0; i < n; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    std::string line = "    value_" + std::to_string(state >> 40) + " = compute(item, " + std::to_string(i) + ");";
    if (i % 8 == 0) line += COMMENTS[(state >> 20) % 3];
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: merge_save OUT_FOLDER [LINES]\n");
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const std::size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1'000'000;
  const auto owned = make_lines(count);
  const std::vector<std::string_view> lines(owned.begin(), owned.end());
  std::size_t text_bytes = 0;
  for (const auto& l : owned) text_bytes += l.size() + 1;

  std::printf("| encoding | text (MB, UTF-8) | written (MB) | median time (s) | MB/s |\n|---|---|---|---|---|\n");
  for (const char* label : {"UTF-8", "UTF-8 BOM", "UTF-16LE", "UTF-16BE", "GBK"}) {
    const std::string path = (folder / "merge_save.out").string();
    std::vector<double> seconds;
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      auto saved = sidelane::merge::save_lines(path, lines, label, /*had_bom=*/true, "LF");
      seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error().message.c_str());
        return 1;
      }
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[2];
    std::printf("| %s | %.1f | %.1f | %.3f | %.0f |\n", label, static_cast<double>(text_bytes) / 1e6,
                static_cast<double>(std::filesystem::file_size(path)) / 1e6, median,
                static_cast<double>(text_bytes) / 1e6 / median);
    std::filesystem::remove(path);
  }
  if (argc > 3) {
    if (auto saved = sidelane::merge::save_lines(argv[3], lines, "UTF-8", false, "LF"); !saved) {
      std::fprintf(stderr, "%s\n", saved.error().message.c_str());
      return 1;
    }
  }
  return 0;
}
