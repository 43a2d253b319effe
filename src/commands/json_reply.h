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

inline void write_string(JsonWriter& w, std::string_view s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}
inline void write_key(JsonWriter& w, std::string_view key) {
  w.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
}
inline void write_uint(JsonWriter& w, std::uint64_t n) { w.Uint64(n); }
inline void write_optional_string(JsonWriter& w, const std::optional<std::string>& s) {
  if (s) write_string(w, *s);
  else w.Null();
}

// The four fields of a pair of line ranges, in their reply order:
// a_start, a_count, b_start, b_count.
template <class Range>
void write_range_fields(JsonWriter& w, const Range& r) {
  write_key(w, "a_start");
  write_uint(w, r.a_start);
  write_key(w, "a_count");
  write_uint(w, r.a_count);
  write_key(w, "b_start");
  write_uint(w, r.b_start);
  write_key(w, "b_count");
  write_uint(w, r.b_count);
}

[[nodiscard]] inline std::string take_json(JsonBuffer& buffer) {
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace sidelane::commands
