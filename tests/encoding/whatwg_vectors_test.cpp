// Runs the reference vectors in tests/data/encoding/vectors.tsv, produced
// by a conforming WHATWG decoder: every decode row, and every encode row.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "encoding/detail/gb18030.h"
#include "encoding/encoder.h"
#include "encoding/encoding.h"
#include "test_helpers.h"

namespace sidelane::encoding {
namespace {

using testing_helpers::bytes_from_hex;
using testing_helpers::utf8_from;

struct Vector {
  int line;
  std::string comment;  // the comment line above the row, naming the case
  std::string label;
  std::string bytes_field;
  std::vector<char32_t> code_points;
};

std::vector<char32_t> parse_code_points(const std::string& field) {
  std::vector<char32_t> out;
  std::istringstream in(field);
  std::string item;
  while (in >> item) out.push_back(static_cast<char32_t>(std::stoul(item, nullptr, 16)));
  return out;
}

std::vector<Vector> read_vectors() {
  std::ifstream in(SIDELANE_TEST_DATA_DIR "/encoding/vectors.tsv");
  std::vector<Vector> rows;
  std::string line;
  std::string comment;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty()) continue;
    if (line[0] == '#') {
      comment = line;
      continue;
    }
    const auto first_tab = line.find('\t');
    const auto second_tab = line.find('\t', first_tab + 1);
    rows.push_back({number, comment, line.substr(0, first_tab), line.substr(first_tab + 1, second_tab - first_tab - 1),
                    parse_code_points(line.substr(second_tab + 1))});
  }
  return rows;
}

std::string trace(const Vector& row) { return "vectors.tsv:" + std::to_string(row.line) + " " + row.comment; }

const std::vector<Vector>& vectors() {
  static const std::vector<Vector> rows = read_vectors();
  return rows;
}

TEST(WhatwgVectors, DecodeRows) {
  ASSERT_FALSE(vectors().empty()) << "vectors.tsv missing or empty";
  const std::map<std::string, Encoding> decoders = {
      {"gbk", Encoding::Gbk},
      {"utf-8", Encoding::Utf8},
      {"utf-16le", Encoding::Utf16Le},
      {"utf-16be", Encoding::Utf16Be},
  };
  for (const auto& row : vectors()) {
    const auto decoder = decoders.find(row.label);
    if (decoder == decoders.end()) continue;
    SCOPED_TRACE(trace(row));
    const DecodedText decoded = decode_with(decoder->second, bytes_from_hex(row.bytes_field), "label", false);
    EXPECT_EQ(decoded.text, utf8_from(row.code_points));
    // Both produced replacements and decoded U+FFFD (GBK's 84 31 A4 37) count.
    EXPECT_EQ(decoded.replacement_chars,
              static_cast<std::size_t>(std::count(row.code_points.begin(), row.code_points.end(), U'\uFFFD')));
  }
}

// "gbk-encode" rows check the GBK encoder, "gb18030-encode" rows the same
// encoder with four-byte output (which shares its tables and exercises the
// reverse ranges lookup). ERROR rows: the per-code-point encoder refuses,
// and encode_gbk writes the decimal reference instead.
TEST(WhatwgVectors, EncodeRows) {
  ASSERT_FALSE(vectors().empty()) << "vectors.tsv missing or empty";
  for (const auto& row : vectors()) {
    const bool gbk = row.label == "gbk-encode";
    const bool gb18030 = row.label == "gb18030-encode";
    const bool html = row.label == "gbk-encode-html";
    if (!gbk && !gb18030 && !html) continue;
    SCOPED_TRACE(trace(row));
    ASSERT_EQ(row.code_points.size(), 1u);
    const char32_t code_point = row.code_points[0];
    const std::string text = utf8_from(row.code_points);
    if (html) {
      EXPECT_EQ(encode_gbk(text), bytes_from_hex(row.bytes_field));
      continue;
    }
    std::string out;
    const bool encoded = detail::encode_gb18030_code_point(code_point, gbk, out);
    if (row.bytes_field == "ERROR") {
      EXPECT_FALSE(encoded);
      EXPECT_EQ(out, "");
      if (gbk) {
        EXPECT_EQ(encode_gbk(text), "&#" + std::to_string(static_cast<unsigned>(code_point)) + ";");
      }
    } else {
      EXPECT_TRUE(encoded);
      EXPECT_EQ(out, bytes_from_hex(row.bytes_field));
      if (gbk) {
        EXPECT_EQ(encode_gbk(text), bytes_from_hex(row.bytes_field));
      }
    }
  }
}

}  // namespace
}  // namespace sidelane::encoding
