// The three WHATWG decoders in replacement mode. Each one reads ahead in the
// complete input instead of keeping the standard's byte-at-a-time state:
// "restoring" bytes to the stream is then just not advancing past them.
#include "encoding/detail/decoders.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "encoding/detail/gb18030.h"
#include "encoding/utf8.h"

namespace sidelane::encoding::detail {
namespace {

// Spare room so tiny inputs never need to grow the buffer.
constexpr std::size_t OUTPUT_SLACK = 16;
// No step of any decoder turns one input byte into more than three output
// bytes (a lone malformed byte becomes U+FFFD, EF BF BD), so this many
// bytes per unread input byte always finish the job.
constexpr std::size_t WORST_OUTPUT_PER_BYTE = 3;

// Where a decoder stands: its input, how far it has read, and the output
// written so far. A run stops when the input is consumed or when fewer
// than MAX_UTF8_BYTES of room are left, and can then be resumed.
struct Cursor {
  const unsigned char* in;
  std::size_t size;
  std::size_t pos = 0;
  std::size_t replacements = 0;
};

class Writer {
 public:
  Writer(char* out, std::size_t len, std::size_t capacity) : m_out(out), m_len(len), m_capacity(capacity) {}

  [[nodiscard]] bool has_room_for_a_step() const { return m_capacity - m_len >= MAX_UTF8_BYTES; }
  [[nodiscard]] std::size_t room() const { return m_capacity - m_len; }
  [[nodiscard]] std::size_t length() const { return m_len; }
  [[nodiscard]] char* end() const { return m_out + m_len; }
  void advance(std::size_t count) { m_len += count; }

  void put_code_point(char32_t code_point, Cursor& cursor) {
    if (code_point == REPLACEMENT_CHARACTER) ++cursor.replacements;
    m_len += write_utf8(m_out + m_len, code_point);
  }
  void put_error(Cursor& cursor) { put_code_point(REPLACEMENT_CHARACTER, cursor); }
  void put_bytes(const unsigned char* bytes, std::size_t count) {
    std::memcpy(m_out + m_len, bytes, count);
    m_len += count;
  }
  void ascii_run(Cursor& cursor);

 private:
  char* m_out;
  std::size_t m_len;
  std::size_t m_capacity;
};

// Copies the ASCII run at the cursor (bounded by the room left), which is
// where both the UTF-8 and the GBK decoders spend their time on source
// text. Words of 8 bytes are tested and stored in the same pass, so the
// input is read once.
void copy_ascii_run(Cursor& cursor, Writer& out);

// Stands in for a Writer where only the characters' plausibility score and
// count are wanted: nothing is written, so a candidate decoding that loses
// the comparison costs no buffer.
class ScoringWriter {
 public:
  [[nodiscard]] static bool has_room_for_a_step() { return true; }

  void put_code_point(char32_t code_point, Cursor& cursor) {
    if (code_point == REPLACEMENT_CHARACTER) ++cursor.replacements;
    m_score += character_score(code_point);
    ++m_chars;
  }
  void put_error(Cursor& cursor) { put_code_point(REPLACEMENT_CHARACTER, cursor); }
  void ascii_run(Cursor& cursor) {
    for (; cursor.pos < cursor.size && cursor.in[cursor.pos] < 0x80; ++cursor.pos) {
      m_score += character_score(cursor.in[cursor.pos]);
      ++m_chars;
    }
  }

  [[nodiscard]] DecodeScore result() const { return {m_score, m_chars}; }

 private:
  std::uint64_t m_score = 0;
  std::size_t m_chars = 0;
};

void copy_ascii_run(Cursor& cursor, Writer& out) {
  const std::size_t limit = std::min(cursor.size - cursor.pos, out.room());
  const unsigned char* in = cursor.in + cursor.pos;
  char* dest = out.end();
  std::size_t k = 0;
  for (; k + 8 <= limit; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, in + k, 8);
    if (word & HIGH_BITS) break;
    std::memcpy(dest + k, &word, 8);
  }
  for (; k < limit && in[k] < 0x80; ++k) dest[k] = static_cast<char>(in[k]);
  out.advance(k);
  cursor.pos += k;
}

void Writer::ascii_run(Cursor& cursor) { copy_ascii_run(cursor, *this); }

// Well-formed stretches are found with the fast scan and copied as they
// are; each malformed sequence then becomes one U+FFFD.
void run_utf8(Cursor& cursor, Writer& out) {
  // Stretches are copied in pieces of this size while they are still in cache.
  constexpr std::size_t COPY_CHUNK = 64 * 1024;
  while (cursor.pos < cursor.size && out.has_room_for_a_step()) {
    const std::size_t start = cursor.pos;
    // The scan may end up to MAX_UTF8_BYTES - 1 past stop, which the room still holds.
    const std::size_t stop = start + std::min({cursor.size - start, out.room() - (MAX_UTF8_BYTES - 1), COPY_CHUNK});
    cursor.pos = skip_valid_utf8(cursor.in, cursor.size, start, stop, cursor.replacements);
    out.put_bytes(cursor.in + start, cursor.pos - start);
    const bool at_malformed = cursor.pos < stop;
    if (at_malformed && out.has_room_for_a_step()) {
      static_cast<void>(utf8_next(cursor.in, cursor.size, cursor.pos));
      out.put_error(cursor);
    }
  }
}

template <bool BigEndian, class Out>
void run_utf16(Cursor& cursor, Out& out) {
  const auto unit_at = [&](std::size_t i) -> char32_t {
    return BigEndian ? (cursor.in[i] << 8) | cursor.in[i + 1] : (cursor.in[i + 1] << 8) | cursor.in[i];
  };
  while (cursor.pos < cursor.size && out.has_room_for_a_step()) {
    if (cursor.size - cursor.pos < 2) {
      // An odd final byte.
      out.put_error(cursor);
      cursor.pos = cursor.size;
      continue;
    }
    const char32_t unit = unit_at(cursor.pos);
    cursor.pos += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (cursor.size - cursor.pos < 2) {
        // A lead surrogate at the end, with or without an odd byte after
        // it, is one error: the standard reports a pending lead once.
        out.put_error(cursor);
        cursor.pos = cursor.size;
        continue;
      }
      const char32_t next = unit_at(cursor.pos);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        cursor.pos += 2;
        out.put_code_point(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), cursor);
      } else {
        // The unit after a lone lead surrogate is read again on its own.
        out.put_error(cursor);
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out.put_error(cursor);
    } else {
      out.put_code_point(unit, cursor);
    }
  }
}

[[nodiscard]] constexpr bool in_range(unsigned byte, unsigned low, unsigned high) {
  return byte >= low && byte <= high;
}

// The gb18030 decoder. Error cases follow the standard's byte restoring:
// a bad second/third/fourth byte ends the error right after the lead (or
// after the second byte of a two-byte attempt when that byte is not ASCII),
// so the bytes after it are decoded again.
template <class Out>
void run_gbk(Cursor& cursor, Out& out) {
  // Bytes of a four-byte sequence's second and fourth positions.
  constexpr unsigned DIGIT_LOW = 0x30;
  constexpr unsigned DIGIT_HIGH = 0x39;
  // Lead bytes, and the third byte of a four-byte sequence.
  constexpr unsigned LEAD_LOW = 0x81;
  constexpr unsigned LEAD_HIGH = 0xFE;
  // The one single byte above ASCII that maps: the euro sign.
  constexpr unsigned EURO_BYTE = 0x80;
  constexpr char32_t EURO_SIGN = 0x20AC;
  constexpr std::uint32_t TRAILS_PER_LEAD = 190;

  const unsigned char* in = cursor.in;
  const std::size_t n = cursor.size;
  while (cursor.pos < n && out.has_room_for_a_step()) {
    const std::size_t i = cursor.pos;
    const unsigned lead = in[i];
    if (lead < 0x80) {
      out.ascii_run(cursor);
      continue;
    }
    if (lead == EURO_BYTE) {
      out.put_code_point(EURO_SIGN, cursor);
      cursor.pos = i + 1;
      continue;
    }
    if (!in_range(lead, LEAD_LOW, LEAD_HIGH) || i + 1 == n) {
      // 0xFF, or a lead byte at the end of the input.
      out.put_error(cursor);
      cursor.pos = i + 1;
      continue;
    }
    const unsigned second = in[i + 1];
    if (in_range(second, DIGIT_LOW, DIGIT_HIGH)) {
      // Four-byte sequence.
      if (i + 2 == n || (in_range(in[i + 2], LEAD_LOW, LEAD_HIGH) && i + 3 == n)) {
        // Truncated at the end: one error for all of it.
        out.put_error(cursor);
        cursor.pos = n;
        continue;
      }
      const unsigned third = in[i + 2];
      if (!in_range(third, LEAD_LOW, LEAD_HIGH) || !in_range(in[i + 3], DIGIT_LOW, DIGIT_HIGH)) {
        out.put_error(cursor);
        cursor.pos = i + 1;
        continue;
      }
      const unsigned fourth = in[i + 3];
      const std::uint32_t pointer = (lead - LEAD_LOW) * (10 * 126 * 10) + (second - DIGIT_LOW) * (10 * 126) +
                                    (third - LEAD_LOW) * 10 + (fourth - DIGIT_LOW);
      const char32_t code_point = gb18030_ranges_code_point(pointer);
      cursor.pos = i + 4;
      if (code_point == GB18030_NO_CODE_POINT) {
        out.put_error(cursor);
      } else {
        out.put_code_point(code_point, cursor);
      }
      continue;
    }
    // Two-byte sequence: trail 0x40..0x7E or 0x80..0xFE; every such pointer maps.
    if (in_range(second, 0x40, 0x7E) || in_range(second, 0x80, 0xFE)) {
      const std::uint32_t offset = second < 0x7F ? 0x40 : 0x41;
      out.put_code_point(gb18030_index_code_point((lead - LEAD_LOW) * TRAILS_PER_LEAD + (second - offset)), cursor);
      cursor.pos = i + 2;
      continue;
    }
    // A bad ASCII trail is decoded again (a line feed must survive); 0x7F
    // counts as ASCII, 0xFF does not and is consumed with the lead.
    out.put_error(cursor);
    cursor.pos = second < 0x80 ? i + 1 : i + 2;
  }
}

// Runs a decoder into a string sized for the common case and, if malformed
// input needs more room, grows it once to the worst case for what is left,
// so no input is ever dropped.
template <typename Run>
RawDecoded decode(std::string_view bytes, Run run) {
  Cursor cursor{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  std::string text;
  std::size_t len = 0;
  // Holds any UTF-16 input, well-formed UTF-8 and GBK's two- and four-byte
  // characters (at most three output bytes per two input bytes); only
  // malformed bytes and GBK's single-byte euro sign can need more.
  std::size_t capacity = bytes.size() + bytes.size() / 2 + OUTPUT_SLACK;
  for (;;) {
    // resize_and_overwrite keeps what was written and leaves the rest
    // uninitialised, so a large file is not zero-filled first.
    text.resize_and_overwrite(capacity, [&](char* out, std::size_t room) {
      Writer writer(out, len, room);
      run(cursor, writer);
      len = writer.length();
      return len;
    });
    if (cursor.pos == cursor.size) break;
    const std::size_t needed = len + WORST_OUTPUT_PER_BYTE * (cursor.size - cursor.pos) + OUTPUT_SLACK;
    assert(needed > capacity && "a decoder stopped early with room to spare");
    capacity = needed;
  }
  return {std::move(text), cursor.replacements};
}

}  // namespace

RawDecoded decode_utf8(std::string_view bytes) { return decode(bytes, run_utf8); }

RawDecoded decode_utf16(std::string_view bytes, bool big_endian) {
  return big_endian ? decode(bytes, run_utf16<true, Writer>) : decode(bytes, run_utf16<false, Writer>);
}

RawDecoded decode_gbk(std::string_view bytes) { return decode(bytes, run_gbk<Writer>); }

namespace {

template <typename Run>
DecodeScore score(std::string_view bytes, Run run) {
  Cursor cursor{reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
  ScoringWriter scorer;
  run(cursor, scorer);
  return scorer.result();
}

}  // namespace

DecodeScore score_utf16(std::string_view bytes, bool big_endian) {
  return big_endian ? score(bytes, run_utf16<true, ScoringWriter>) : score(bytes, run_utf16<false, ScoringWriter>);
}

DecodeScore score_gbk(std::string_view bytes) { return score(bytes, run_gbk<ScoringWriter>); }

Utf8Scan scan_utf8(std::string_view bytes) {
  Utf8Scan scan;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  scan.valid_length = skip_valid_utf8(in, bytes.size(), 0, bytes.size(), scan.replacement_chars);
  return scan;
}

bool is_valid_utf8(std::string_view bytes) { return scan_utf8(bytes).valid_length == bytes.size(); }

}  // namespace sidelane::encoding::detail
