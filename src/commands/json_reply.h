// Writing replies as JSON in their fixed key order, straight from records.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sidelane::commands {

using JsonBuffer = rapidjson::StringBuffer;
using JsonWriter = rapidjson::Writer<JsonBuffer>;

// The helpers take any rapidjson writer: one into a JsonBuffer, or one
// into a stream of the caller's (see JsonOutStream).
template <class Writer>
void write_string(Writer& w, std::string_view s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}
template <class Writer>
void write_key(Writer& w, std::string_view key) {
  w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}
template <class Writer>
void write_uint(Writer& w, std::uint64_t n) {
  w.Uint64(n);
}
template <class Writer>
void write_optional_string(Writer& w, const std::optional<std::string>& s) {
  if (s) write_string(w, *s);
  else w.Null();
}

// The four fields of a pair of line ranges, in their reply order:
// a_start, a_count, b_start, b_count.
template <class Writer, class Range>
void write_range_fields(Writer& w, const Range& r) {
  write_key(w, "a_start");
  write_uint(w, r.a_start);
  write_key(w, "a_count");
  write_uint(w, r.a_count);
  write_key(w, "b_start");
  write_uint(w, r.b_start);
  write_key(w, "b_count");
  write_uint(w, r.b_count);
}

// A rapidjson output stream over anything with put(char): a std::string
// (push_back) or a ReplyBuffer, so that parts of a reply are written where
// the rest of it goes instead of into a buffer of their own.
template <class Out>
struct JsonOutStream {
  using Ch = char;
  Out& out;
  void Put(char c) {
    if constexpr (requires { out.put(c); }) out.put(c);
    else out.push_back(c);
  }
  void Flush() {}
};

// Appends text as it is (JSON already) to out.
inline void put_text(std::string& out, std::string_view text) { out += text; }
template <class Out>
void put_text(Out& out, std::string_view text) {
  out.put(text);
}

// Writes one JSON value with a fresh rapidjson writer into out.
template <class Out, class Write>
void put_json_value(Out& out, Write&& write) {
  JsonOutStream<Out> stream{out};
  rapidjson::Writer<JsonOutStream<Out>> w(stream);
  write(w);
}

[[nodiscard]] inline std::string take_json(JsonBuffer& buffer) {
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace sidelane::commands
