// Writing replies as JSON in their fixed key order, straight from records:
// one set of writers for every reply, generic over where the bytes go.
//
//   JsonBuffer buffer;                 // a whole small reply
//   JsonWriter w(buffer);
//   w.StartObject(); write_key(w, "path"); write_string(w, path); w.EndObject();
//   return take_json(buffer);
//
// A reply of whole files writes into its final output (a std::string or a
// ReplyBuffer) through a WriterTo<Out>, and puts its line arrays there
// itself with the fast escaper of json_lines.h (write_raw_member).
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "failure/failure.h"
#include "json/byte_strings.h"

namespace sidelane::commands {

using JsonBuffer = rapidjson::StringBuffer;
using JsonWriter = rapidjson::Writer<JsonBuffer>;

// The helpers take any rapidjson writer: one into a JsonBuffer, or one
// into a stream of the caller's (see JsonOutStream).
// A string is bytes: a path that is not UTF-8 keeps them as \udcXX escapes
// (json/byte_strings.h), so the reply stays valid UTF-8.
template <class Writer>
void write_string(Writer& w, std::string_view s) {
  json::write_byte_string(w, s);
}
template <class Writer>
void write_key(Writer& w, std::string_view key) {
  w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}
// The values a failure's message was made from, as the member "params" of
// the record being written.
template <class Writer>
void write_failure_params(Writer& w, const Failure& failure) {
  write_key(w, "params");
  w.StartObject();
  for (const auto& param : failure.params) {
    write_key(w, param.name);
    write_string(w, param.value);
  }
  w.EndObject();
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

namespace detail {
// Holds the stream so that it is built before the writer that points to it.
template <class Out>
struct StreamHolder {
  JsonOutStream<Out> stream;
};
}  // namespace detail

// A rapidjson writer straight into out.
template <class Out>
class WriterTo : private detail::StreamHolder<Out>, public rapidjson::Writer<JsonOutStream<Out>> {
 public:
  explicit WriterTo(Out& out)
      : detail::StreamHolder<Out>{JsonOutStream<Out>{out}}, rapidjson::Writer<JsonOutStream<Out>>(this->stream) {}
};

// Writes key, then lets put_value put the value's JSON straight into the
// output the writer writes to; the writer places the separators around it.
template <class Writer, class PutValue>
void write_raw_member(Writer& w, std::string_view key, rapidjson::Type type, PutValue&& put_value) {
  write_key(w, key);
  w.RawValue("", 0, type);  // the separator, and the value counted
  put_value();
}

[[nodiscard]] inline std::string take_json(JsonBuffer& buffer) {
  return std::string(buffer.GetString(), buffer.GetSize());
}

// One text as a JSON string: "a\"b".
[[nodiscard]] inline std::string json_string(std::string_view text) {
  JsonBuffer buffer;
  JsonWriter w(buffer);
  write_string(w, text);
  return take_json(buffer);
}

}  // namespace sidelane::commands
