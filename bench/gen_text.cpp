// Deterministic text pairs for the benchmarks.
//
//   gen_text scattered LINES EDITS SEED OUT_LEFT OUT_RIGHT [OPTIONS]
//   gen_text middle LINES REWRITTEN SEED OUT_LEFT OUT_RIGHT [OPTIONS]
//   gen_text distinct LINES 0 SEED OUT_LEFT OUT_RIGHT [OPTIONS]
//
// Lines look like source code: mostly unique statements of 40-80 bytes, with
// about one line in ten a common one (blank, a brace, a return) so that both
// unique anchors and repeated lines occur. "distinct" gives two files that
// share no line at all.
//
// Options change the shape of every line of both files:
//   --long N       lines of about N bytes (a long identifier list)
//   --crlf         CRLF line ends
//   --cjk          Chinese words in the lines
//   --utf16le      written as UTF-16LE with its mark (implies --cjk)
//   --gbk          written as GBK (implies --cjk)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "encoding/encoder.h"

namespace {

using sidelane::bench::SplitMix;

const char* const WORDS[] = {"value", "count", "index", "buffer", "result", "offset", "length", "node",
                             "left",  "right", "total", "item",   "entry",  "state",  "cache",  "limit"};
const char* const CJK_WORDS[] = {"数值", "计数", "索引", "缓冲", "结果", "偏移", "长度", "节点",
                                 "左侧", "右侧", "总计", "条目", "记录", "状态", "缓存", "上限"};
const char* const COMMON[] = {"", "}", "    }", "    return 0;", "        break;", "#endif"};

struct Shape {
  std::size_t long_bytes = 0;  // 0: ordinary lines
  bool crlf = false;
  bool cjk = false;
  enum class Output { Utf8, Utf16Le, Gbk } output = Output::Utf8;
};

std::string make_line(SplitMix& rng, const Shape& shape) {
  if (rng.below(10) == 0) return COMMON[rng.below(std::size(COMMON))];
  const char* const* words = shape.cjk ? CJK_WORDS : WORDS;
  std::string line(4 * (1 + rng.below(3)), ' ');
  line += words[rng.below(16)];
  line += '_';
  line += std::to_string(rng.next() % 100000000);
  line += " = compute(";
  line += words[rng.below(16)];
  line += ", ";
  line += std::to_string(rng.next() % 1000000);
  line += ", \"";
  const std::size_t tail = 8 + rng.below(24);
  for (std::size_t i = 0; i < tail; ++i) line += static_cast<char>('a' + rng.below(26));
  line += "\");";
  while (line.size() < shape.long_bytes) {
    line += ", ";
    line += words[rng.below(16)];
    line += std::to_string(rng.next() % 1000);
  }
  return line;
}

void write(const char* path, const std::vector<std::string>& lines, const Shape& shape) {
  std::string text;
  for (const auto& l : lines) {
    text += l;
    text += shape.crlf ? "\r\n" : "\n";
  }
  if (shape.output == Shape::Output::Utf16Le) text = "\xFF\xFE" + sidelane::encoding::encode_utf16(text, false);
  if (shape.output == Shape::Output::Gbk) text = sidelane::encoding::encode_gbk(text);
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr,
                 "usage: gen_text scattered|middle|distinct LINES EDITS SEED LEFT RIGHT "
                 "[--long N] [--crlf] [--cjk] [--utf16le] [--gbk]\n");
    return 2;
  }
  const std::string mode = argv[1];
  const std::size_t lines = std::strtoull(argv[2], nullptr, 10);
  const std::size_t edits = std::strtoull(argv[3], nullptr, 10);
  SplitMix rng{std::strtoull(argv[4], nullptr, 10)};
  Shape shape;
  for (int i = 7; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--long" && i + 1 < argc) shape.long_bytes = std::strtoull(argv[++i], nullptr, 10);
    else if (option == "--crlf") shape.crlf = true;
    else if (option == "--cjk") shape.cjk = true;
    else if (option == "--utf16le") shape.cjk = true, shape.output = Shape::Output::Utf16Le;
    else if (option == "--gbk") shape.cjk = true, shape.output = Shape::Output::Gbk;
    else {
      std::fprintf(stderr, "gen_text: unknown option %s\n", option.c_str());
      return 2;
    }
  }

  std::vector<std::string> left;
  left.reserve(lines);
  for (std::size_t i = 0; i < lines; ++i) left.push_back(make_line(rng, shape));
  std::vector<std::string> right;
  right.reserve(lines + edits);

  if (mode == "distinct") {
    for (std::size_t i = 0; i < lines; ++i) right.push_back(make_line(rng, shape) + " // new");
  } else if (mode == "middle") {
    const std::size_t from = (lines - edits) / 2;
    right.assign(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(from));
    for (std::size_t i = 0; i < edits; ++i) right.push_back(make_line(rng, shape));
    right.insert(right.end(), left.begin() + static_cast<std::ptrdiff_t>(from + edits), left.end());
  } else {
    // Each edit replaces, inserts or deletes one to three lines at a random place.
    std::vector<char> edit_at(lines, 0);
    for (std::size_t i = 0; i < edits; ++i) edit_at[rng.below(lines)] = static_cast<char>(1 + rng.below(3));
    for (std::size_t i = 0; i < lines; ++i) {
      switch (edit_at[i]) {
        case 1:  // replace
          right.push_back(make_line(rng, shape));
          break;
        case 2:  // insert before
          for (std::size_t k = 1 + rng.below(3); k > 0; --k) right.push_back(make_line(rng, shape));
          right.push_back(left[i]);
          break;
        case 3:  // delete
          break;
        default:
          right.push_back(left[i]);
      }
    }
  }
  write(argv[5], left, shape);
  write(argv[6], right, shape);
  return 0;
}
