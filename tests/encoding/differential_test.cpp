// Differential check of the decoders against a literal, byte-at-a-time
// transcription of the WHATWG decoder algorithms (with the standard's
// "restore bytes to the front of the stream"). The library reads ahead and
// takes fast paths over ASCII runs, well-formed stretches and buffer
// growth; on random input both must give the same text and count.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "encoding/detail/gb18030.h"
#include "encoding/encoding.h"
#include "test_helpers.h"

namespace sidelane::encoding {
namespace {

using namespace std::string_literals;
using testing_helpers::repeat;
using testing_helpers::utf8_from;

constexpr char32_t FFFD = 0xFFFD;

class ByteStream {
 public:
  explicit ByteStream(std::string_view bytes) : m_bytes(bytes) {}

  // nullopt is the standard's end-of-queue.
  std::optional<unsigned> read() {
    if (!m_restored.empty()) {
      const unsigned byte = m_restored.back();
      m_restored.pop_back();
      return byte;
    }
    if (m_pos < m_bytes.size()) return static_cast<unsigned char>(m_bytes[m_pos++]);
    return std::nullopt;
  }
  // Puts bytes back so that the first one is read next.
  void restore(std::initializer_list<unsigned> bytes) {
    for (auto it = bytes.end(); it != bytes.begin();) m_restored.push_back(*--it);
  }

 private:
  std::string_view m_bytes;
  std::size_t m_pos = 0;
  std::vector<unsigned> m_restored;  // back() is read first
};

struct Reference {
  std::vector<char32_t> code_points;
  std::string text() const { return utf8_from(code_points); }
  std::size_t replacements() const {
    return static_cast<std::size_t>(std::count(code_points.begin(), code_points.end(), FFFD));
  }
};

Reference reference_utf8(std::string_view bytes) {
  ByteStream stream(bytes);
  Reference out;
  char32_t code_point = 0;
  unsigned seen = 0, needed = 0, lower = 0x80, upper = 0xBF;
  for (;;) {
    const auto byte = stream.read();
    if (!byte) {
      if (needed != 0) out.code_points.push_back(FFFD);
      return out;
    }
    const unsigned b = *byte;
    if (needed == 0) {
      if (b <= 0x7F) {
        out.code_points.push_back(b);
      } else if (b >= 0xC2 && b <= 0xDF) {
        needed = 1;
        code_point = b & 0x1F;
      } else if (b >= 0xE0 && b <= 0xEF) {
        if (b == 0xE0) lower = 0xA0;
        if (b == 0xED) upper = 0x9F;
        needed = 2;
        code_point = b & 0xF;
      } else if (b >= 0xF0 && b <= 0xF4) {
        if (b == 0xF0) lower = 0x90;
        if (b == 0xF4) upper = 0x8F;
        needed = 3;
        code_point = b & 0x7;
      } else {
        out.code_points.push_back(FFFD);
      }
      continue;
    }
    if (b < lower || b > upper) {
      code_point = needed = seen = 0;
      lower = 0x80;
      upper = 0xBF;
      stream.restore({b});
      out.code_points.push_back(FFFD);
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (b & 0x3F);
    if (++seen != needed) continue;
    out.code_points.push_back(code_point);
    code_point = needed = seen = 0;
  }
}

Reference reference_utf16(std::string_view bytes, bool big_endian) {
  ByteStream stream(bytes);
  Reference out;
  std::optional<unsigned> lead_byte;
  std::optional<char32_t> lead_surrogate;
  for (;;) {
    const auto byte = stream.read();
    if (!byte) {
      if (lead_byte || lead_surrogate) out.code_points.push_back(FFFD);
      return out;
    }
    if (!lead_byte) {
      lead_byte = *byte;
      continue;
    }
    const char32_t unit = big_endian ? (*lead_byte << 8) + *byte : (*byte << 8) + *lead_byte;
    lead_byte.reset();
    if (lead_surrogate) {
      const char32_t lead = *lead_surrogate;
      lead_surrogate.reset();
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        out.code_points.push_back(0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        continue;
      }
      const unsigned byte1 = unit >> 8, byte2 = unit & 0xFF;
      if (big_endian) {
        stream.restore({byte1, byte2});
      } else {
        stream.restore({byte2, byte1});
      }
      out.code_points.push_back(FFFD);
      continue;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead_surrogate = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out.code_points.push_back(FFFD);
    } else {
      out.code_points.push_back(unit);
    }
  }
}

// The tables are shared with the library (the generator is checked by the
// encoder tests); the state machine is the standard's.
Reference reference_gb18030(std::string_view bytes) {
  ByteStream stream(bytes);
  Reference out;
  unsigned first = 0, second = 0, third = 0;
  for (;;) {
    const auto byte = stream.read();
    if (!byte) {
      if (first || second || third) out.code_points.push_back(FFFD);
      return out;
    }
    const unsigned b = *byte;
    if (third) {
      if (b < 0x30 || b > 0x39) {
        stream.restore({second, third, b});
        first = second = third = 0;
        out.code_points.push_back(FFFD);
        continue;
      }
      const char32_t code_point = detail::gb18030_ranges_code_point(
          (first - 0x81) * 12600 + (second - 0x30) * 1260 + (third - 0x81) * 10 + b - 0x30);
      first = second = third = 0;
      out.code_points.push_back(code_point == detail::GB18030_NO_CODE_POINT ? FFFD : code_point);
      continue;
    }
    if (second) {
      if (b >= 0x81 && b <= 0xFE) {
        third = b;
        continue;
      }
      stream.restore({second, b});
      first = second = 0;
      out.code_points.push_back(FFFD);
      continue;
    }
    if (first) {
      if (b >= 0x30 && b <= 0x39) {
        second = b;
        continue;
      }
      const unsigned lead = first;
      first = 0;
      const unsigned offset = b < 0x7F ? 0x40 : 0x41;
      if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE)) {
        out.code_points.push_back(detail::gb18030_index_code_point((lead - 0x81) * 190 + (b - offset)));
        continue;
      }
      if (b <= 0x7F) stream.restore({b});
      out.code_points.push_back(FFFD);
      continue;
    }
    if (b <= 0x7F) {
      out.code_points.push_back(b);
    } else if (b == 0x80) {
      out.code_points.push_back(0x20AC);
    } else if (b <= 0xFE) {
      first = b;
    } else {
      out.code_points.push_back(FFFD);
    }
  }
}

// Random input built from pieces that reach every branch: boundary bytes,
// well-formed sequences and runs of ASCII long enough for the word paths.
// Only the first `kinds` pieces are used.
std::string random_input(std::mt19937& rng, const std::vector<std::string>& pieces, std::size_t kinds,
                         std::size_t piece_count) {
  std::uniform_int_distribution<std::size_t> pick(0, kinds - 1);
  std::string out;
  for (std::size_t i = 0; i < piece_count; ++i) out += pieces[pick(rng)];
  return out;
}

struct DifferentialCase {
  const char* name;
  Encoding encoding;
  Reference (*reference)(std::string_view);
  std::vector<std::string> pieces;
};

TEST(DecodersAgainstReference, RandomInputGivesTheSameResult) {
  const std::string ascii_run = "abcdefghijklmnopqrstuvwxyz0123456789";
  const std::vector<DifferentialCase> cases = {
      {"UTF-8", Encoding::Utf8, reference_utf8,
       {"\x00"s, "A", "\x7F", "\x80", "\x8F", "\x90", "\x9F", "\xA0", "\xBD", "\xBF", "\xC0", "\xC2", "\xDF",
        "\xE0", "\xE1", "\xED", "\xEF", "\xF0", "\xF4", "\xF5", "\xFF", "é", "中", "\uFFFD", "😀", ascii_run}},
      {"UTF-16LE", Encoding::Utf16Le, [](std::string_view b) { return reference_utf16(b, false); },
       {"A\0"s, "\0\xD8"s, "\xFF\xDB"s, "\0\xDC"s, "\xFF\xDF"s, "\xFD\xFF"s, "\x2D\x4E"s, "\x41"s, ascii_run}},
      {"UTF-16BE", Encoding::Utf16Be, [](std::string_view b) { return reference_utf16(b, true); },
       {"\0A"s, "\xD8\0"s, "\xDB\xFF"s, "\xDC\0"s, "\xDF\xFF"s, "\xFF\xFD"s, "\x4E\x2D"s, "\x41"s, ascii_run}},
      {"GBK", Encoding::Gbk, reference_gb18030,
       {"\x00"s, "A", "\n", "0", "9", "\x7F", "\x80", "\x81", "\x84", "\x90", "\xA4", "\xE3", "\xFE", "\xFF", "\x31",
        "\x36", "\xC4\xE3", "\x81\x30\x81\x30", "\x84\x31\xA4\x37", "\xE3\x32\x9A\x36", ascii_run}},
  };
  // Well-formed UTF-8 longer than the 64 KiB pieces the UTF-8 decoder copies in.
  const std::string long_valid = repeat(ascii_run + "é中😀\uFFFD", 3000);
  std::mt19937 rng(20240918);  // fixed: failures must reproduce
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t all = c.pieces.size();
    std::vector<std::string> inputs;
    // Many short inputs reach the branches and the ends of input.
    for (std::size_t count = 0; count < 3000; ++count) inputs.push_back(random_input(rng, c.pieces, all, count % 24));
    // Long ones: a stretch beyond one copy piece, and malformed-heavy input
    // (no ASCII runs) that outgrows the first output buffer.
    for (int round = 0; round < 4; ++round) {
      inputs.push_back(random_input(rng, c.pieces, all, 5000) + long_valid + random_input(rng, c.pieces, all, 5000));
      inputs.push_back(random_input(rng, c.pieces, all - 1, 40000));
    }
    for (const auto& input : inputs) {
      const Reference expected = c.reference(input);
      const DecodedText decoded = decode_with(c.encoding, input, "label", false);
      ASSERT_EQ(decoded.text, expected.text()) << testing::PrintToString(input.substr(0, 200));
      ASSERT_EQ(decoded.replacement_chars, expected.replacements());
    }
  }
}

}  // namespace
}  // namespace sidelane::encoding
