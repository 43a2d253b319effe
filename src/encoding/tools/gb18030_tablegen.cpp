// Build-time generator: turns the WHATWG gb18030 index files into C++ tables.
//
//   gb18030_tablegen index-gb18030.txt index-gb18030-ranges.txt out.cpp
//
// Writes the two-byte index (pointer -> code point), the four-byte range
// starts, and the encoder's inverse of the two-byte index (BMP code point ->
// first pointer). The inputs are checked thoroughly, because a damaged data
// file would otherwise silently become wrong text at run time; the output is
// written only when everything is valid, so a failed run leaves no half file.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// 126 lead bytes (0x81..0xFE) times 190 trail bytes (0x40..0x7E, 0x80..0xFE).
constexpr std::uint32_t POINTER_COUNT = 23940;
// The two-byte index only holds BMP code points, so one slot per BMP code point.
constexpr std::uint32_t BMP_SIZE = 0x10000;
// Larger than any two-byte pointer, so it can mark "no pointer" in a uint16_t.
constexpr std::uint32_t NO_POINTER = 0xFFFF;
// Ten values per line keep the generated file readable in a diff.
constexpr int VALUES_PER_LINE = 10;

struct Entry {
  std::uint32_t pointer;
  std::uint32_t code_point;
};

// Reads "pointer<TAB>0xCODEPOINT" lines; '#' lines and blank lines are comments.
bool read_entries(const char* path, std::vector<Entry>& entries, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = std::string(path) + ": cannot open";
    return false;
  }
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const auto where = std::string(path) + ":" + std::to_string(line_number) + ": ";
    const auto tab = line.find('\t');
    if (tab == std::string::npos || line.compare(tab + 1, 2, "0x") != 0) {
      error = where + "expected pointer<TAB>0xCODEPOINT";
      return false;
    }
    try {
      std::size_t used_pointer = 0;
      std::size_t used_code_point = 0;
      const auto pointer_text = line.substr(0, tab);
      const auto code_point_text = line.substr(tab + 3);
      const unsigned long pointer = std::stoul(pointer_text, &used_pointer, 10);
      const unsigned long code_point = std::stoul(code_point_text, &used_code_point, 16);
      if (used_pointer != pointer_text.size() || used_code_point != code_point_text.size() ||
          pointer > 0xFFFFFFFFul || code_point > 0x10FFFF) {
        error = where + "malformed or out-of-range number";
        return false;
      }
      entries.push_back({static_cast<std::uint32_t>(pointer), static_cast<std::uint32_t>(code_point)});
    } catch (const std::exception&) {
      error = where + "malformed number";
      return false;
    }
  }
  return true;
}

bool is_surrogate(std::uint32_t code_point) { return code_point >= 0xD800 && code_point <= 0xDFFF; }

void write_values(std::ostringstream& out, const std::vector<std::uint32_t>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    out << (i % VALUES_PER_LINE == 0 ? "\n    " : " ") << "0x" << std::hex << values[i] << std::dec << ',';
  }
  out << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s index-gb18030.txt index-gb18030-ranges.txt out.cpp\n", argv[0]);
    return 2;
  }
  std::string error;
  std::vector<Entry> index_entries;
  std::vector<Entry> range_entries;
  if (!read_entries(argv[1], index_entries, error) || !read_entries(argv[2], range_entries, error)) {
    std::fprintf(stderr, "gb18030_tablegen: %s\n", error.c_str());
    return 1;
  }

  // Two-byte index: every pointer exactly once, every code point a BMP scalar.
  std::vector<std::uint32_t> index(POINTER_COUNT, 0);
  std::vector<bool> seen(POINTER_COUNT, false);
  for (const auto& entry : index_entries) {
    if (entry.pointer >= POINTER_COUNT || seen[entry.pointer] || entry.code_point >= BMP_SIZE ||
        is_surrogate(entry.code_point) || entry.code_point < 0x80) {
      std::fprintf(stderr, "gb18030_tablegen: %s: bad or repeated entry for pointer %u\n", argv[1], entry.pointer);
      return 1;
    }
    seen[entry.pointer] = true;
    index[entry.pointer] = entry.code_point;
  }
  if (index_entries.size() != POINTER_COUNT) {
    std::fprintf(stderr, "gb18030_tablegen: %s: %zu entries, expected %u\n", argv[1], index_entries.size(),
                 POINTER_COUNT);
    return 1;
  }

  // The encoder uses the first pointer of a code point that appears twice,
  // so walk pointers upward and keep the first one seen.
  std::vector<std::uint32_t> pointer_for_bmp(BMP_SIZE, NO_POINTER);
  for (std::uint32_t pointer = 0; pointer < POINTER_COUNT; ++pointer) {
    auto& slot = pointer_for_bmp[index[pointer]];
    if (slot == NO_POINTER) slot = pointer;
  }

  // Range starts: both columns strictly increasing from pointer 0 / U+0080,
  // which the binary searches in both directions rely on.
  if (range_entries.empty() || range_entries[0].pointer != 0 || range_entries[0].code_point != 0x80) {
    std::fprintf(stderr, "gb18030_tablegen: %s: must start with 0 -> U+0080\n", argv[2]);
    return 1;
  }
  for (std::size_t i = 1; i < range_entries.size(); ++i) {
    if (range_entries[i].pointer <= range_entries[i - 1].pointer ||
        range_entries[i].code_point <= range_entries[i - 1].code_point) {
      std::fprintf(stderr, "gb18030_tablegen: %s: entries not strictly increasing at pointer %u\n", argv[2],
                   range_entries[i].pointer);
      return 1;
    }
  }

  std::ostringstream out;
  out << "// Generated by gb18030_tablegen from index-gb18030.txt and index-gb18030-ranges.txt.\n"
         "// Do not edit; change the data files instead.\n"
         "#include \"encoding/detail/gb18030_tables.h\"\n\n"
         "namespace sidelane::encoding::detail {\n\n"
         "const char16_t GB18030_INDEX[GB18030_POINTER_COUNT] = {";
  write_values(out, index);
  out << "};\n\nnamespace {\nconstexpr Gb18030Range RANGES[] = {";
  for (std::size_t i = 0; i < range_entries.size(); ++i) {
    out << (i % 4 == 0 ? "\n    " : " ") << '{' << range_entries[i].pointer << ", 0x" << std::hex
        << range_entries[i].code_point << std::dec << "},";
  }
  out << "\n};\n}  // namespace\n\n"
         "constinit const std::span<const Gb18030Range> GB18030_RANGES{RANGES};\n\n"
         "const std::uint16_t GB18030_POINTER_FOR_BMP[0x10000] = {";
  write_values(out, pointer_for_bmp);
  out << "};\n\n}  // namespace sidelane::encoding::detail\n";

  std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) {
    std::fprintf(stderr, "gb18030_tablegen: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
