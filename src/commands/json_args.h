// Decoding command arguments from JSON with precise failure texts.
//
//   ArgsObject args = ...;                       // the call's top-level object
//   auto rec = args.required("args");            // "command X missing required key args"
//   RecordReader r(*rec.value, "DiffTextArgs");  // then fields by name
//   auto left = r.required_string("left_path");  // "missing field `left_path`"
//
// Failures inside a value are causes such as "invalid type: integer `5`,
// expected a string"; the caller wraps them as
// "invalid args `{key}` for command `{name}`: {cause}".
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sidelane::commands {

using Json = rapidjson::Value;

// A short description of a JSON value for type errors: null, boolean `true`,
// integer `5`, floating point `1.5`, string "x", sequence, map.
[[nodiscard]] std::string describe_json(const Json& value);

[[nodiscard]] std::string invalid_type(const Json& value, std::string_view expected);

// Value decoders: the error is the cause text.
[[nodiscard]] std::expected<std::string, std::string> decode_string(const Json& value);
[[nodiscard]] std::expected<bool, std::string> decode_bool(const Json& value);
[[nodiscard]] std::expected<std::int64_t, std::string> decode_i64(const Json& value);
[[nodiscard]] std::expected<std::uint32_t, std::string> decode_u32(const Json& value);
[[nodiscard]] std::expected<std::uint64_t, std::string> decode_u64(const Json& value);
[[nodiscard]] std::expected<double, std::string> decode_f64(const Json& value);
[[nodiscard]] std::expected<std::vector<std::string>, std::string> decode_string_list(const Json& value);

// Fields of one JSON object looked up by name: unknown names are ignored, a
// repeated name is an error, lookups report serde-style causes.
class RecordReader {
 public:
  // Fails when value is not an object or holds a repeated key.
  [[nodiscard]] static std::expected<RecordReader, std::string> open(const Json& value,
                                                                     std::string_view record_name);

  // nullptr when absent.
  [[nodiscard]] const Json* find(std::string_view key) const;

  [[nodiscard]] std::expected<const Json*, std::string> required(std::string_view key) const;
  [[nodiscard]] std::expected<std::string, std::string> required_string(std::string_view key) const;
  [[nodiscard]] std::expected<std::vector<std::string>, std::string> required_string_list(std::string_view key) const;
  // Absent keeps the default; present must have the right type (null included).
  [[nodiscard]] std::expected<void, std::string> optional_bool(std::string_view key, bool& out) const;
  [[nodiscard]] std::expected<void, std::string> optional_string_list(std::string_view key,
                                                                      std::vector<std::string>& out) const;

 private:
  explicit RecordReader(const Json* object) : m_object(object) {}
  const Json* m_object;
};

// Nesting deeper than this is refused before a document is built: tearing
// down a deeper tree would recurse once per level.
inline constexpr int MAX_JSON_DEPTH = 128;

// Parses a call's argument text. The error is the cause for a plain-string
// failure ("expected a JSON object", the parser's message, "recursion limit
// exceeded").
[[nodiscard]] std::expected<rapidjson::Document, std::string> parse_json_object(std::string_view text);

}  // namespace sidelane::commands

namespace sidelane::commands {

// A top-level key of a call's argument object. Absent gives nullptr; a key
// given twice is an error (the full "invalid args" message).
[[nodiscard]] std::expected<const Json*, std::string> top_level(std::string_view command, const Json& args,
                                                                std::string_view key);
// Like top_level, but absence is the "missing required key" message.
[[nodiscard]] std::expected<const Json*, std::string> top_level_required(std::string_view command,
                                                                         const Json& args, std::string_view key);

}  // namespace sidelane::commands
