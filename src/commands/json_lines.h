// A JSON array of strings written straight into a text buffer, for replies
// that carry whole files. The output is byte for byte what the RapidJSON
// writer produces for the same strings, which are decoded text: a byte that
// is not part of valid UTF-8 goes out as it is (write_string alone escapes
// such bytes, for paths).
//
//   std::string array = json_string_array(lines.views());   // ["a","b\"c"]
//   writer.RawValue(array.data(), array.size(), rapidjson::kArrayType);
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace sidelane::commands {

[[nodiscard]] std::string json_string_array(std::span<const std::string_view> strings);

// The exact byte count of json_string_array(strings), and writing it into
// memory the caller provides (returns the end of what was written), so that
// one reply buffer can be filled by several threads.
[[nodiscard]] std::size_t json_string_array_size(std::span<const std::string_view> strings);
char* write_json_string_array(char* out, std::span<const std::string_view> strings);

// A fixed buffer that a reply is written into and handed on each time it
// fills: a reply of any size passes through the same few hundred kilobytes,
// which stay in the processor's cache, instead of a fresh buffer as large as
// the reply.
//
//   ReplyBuffer out([&](std::string_view piece) { send(piece); });
//   out.put("{\"lines\":");
//   write_json_string_array(out, lines);
//   out.put("}");
//   out.finish();
class ReplyBuffer {
 public:
  using Flush = std::function<void(std::string_view piece)>;
  static constexpr std::size_t CAPACITY = 256 * 1024;

  explicit ReplyBuffer(Flush flush);
  ReplyBuffer(const ReplyBuffer&) = delete;
  ReplyBuffer& operator=(const ReplyBuffer&) = delete;

  // At least n (up to CAPACITY) bytes to write into; hand the end back with advance().
  [[nodiscard]] char* room(std::size_t n) {
    if (static_cast<std::size_t>(m_end - m_pos) < n) flush();
    return m_pos;
  }
  void advance(char* end) { m_pos = end; }
  void put(std::string_view text);
  void put(char c) {
    *room(1) = c;
    ++m_pos;
  }
  // Hands on what the buffer still holds.
  void finish() { flush(); }

 private:
  void flush();

  Flush m_flush;
  std::unique_ptr<char[]> m_data;
  char* m_pos;
  char* m_end;
};

// The same bytes as json_string_array(strings), through a ReplyBuffer.
void write_json_string_array(ReplyBuffer& out, std::span<const std::string_view> strings);

}  // namespace sidelane::commands
