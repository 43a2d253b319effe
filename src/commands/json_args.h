// Decoding command arguments from JSON with the shell's failure texts: the
// one reader every command uses.
//
// A separate-parameter command reads its top-level keys:
//
//   auto id = required_arg(DELETE_RULE_SET, call, "id", decode_i64);
//   if (!id) return plain_error(id.error());   // "command X missing required key id", ...
//
// A command that takes one record reads it under `args`:
//
//   auto rec = ArgsRecord::open(DIFF_TEXT, call, "DiffTextArgs");
//   auto left = rec->required("left_path", decode_string);  // "invalid args `args` ...: missing field `left_path`"
//
// Decoders turn one JSON value into a value or a cause such as "invalid type:
// integer `5`, expected a string"; the readers wrap causes into the message.
#pragma once

#include <rapidjson/document.h>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "commands/messages.h"

namespace sidelane::commands {

using Json = rapidjson::Value;

// The value type a decoder gives: std::expected<T, std::string> -> T.
template <class Decode>
using Decoded = typename std::invoke_result_t<Decode, const Json&>::value_type;

// A short description of a JSON value for type errors: null, boolean `true`,
// integer `5`, floating point `1.5`, string "x", sequence, map.
[[nodiscard]] std::string describe_json(const Json& value);

[[nodiscard]] std::string invalid_type(const Json& value, std::string_view expected);

// Value decoders: the error is the cause text.
// A string's bytes: \udc80 .. \udcff stand for the bytes of a path that are
// not UTF-8 (json/byte_strings.h); any other lone surrogate is refused.
[[nodiscard]] std::expected<std::string, std::string> decode_string(const Json& value);
// A view into the document, for large arguments that must not be copied:
// text as the reader gave it, with no escaped bytes taken back.
[[nodiscard]] std::expected<std::string_view, std::string> decode_string_view(const Json& value);
[[nodiscard]] std::expected<bool, std::string> decode_bool(const Json& value);
[[nodiscard]] std::expected<std::int64_t, std::string> decode_i64(const Json& value);
[[nodiscard]] std::expected<std::uint32_t, std::string> decode_u32(const Json& value);
[[nodiscard]] std::expected<std::uint64_t, std::string> decode_u64(const Json& value);
[[nodiscard]] std::expected<double, std::string> decode_f64(const Json& value);

// A JSON array, each item through decode_item; the first failing item's cause.
template <class DecodeItem>
[[nodiscard]] std::expected<std::vector<Decoded<DecodeItem>>, std::string> decode_list(const Json& value,
                                                                                      DecodeItem decode_item) {
  if (!value.IsArray()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<Decoded<DecodeItem>> out;
  out.reserve(value.Size());
  for (const auto& item : value.GetArray()) {
    auto decoded = decode_item(item);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    out.push_back(std::move(*decoded));
  }
  return out;
}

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

  // Absent is "missing field `key`".
  template <class Decode>
  [[nodiscard]] std::expected<Decoded<Decode>, std::string> required(std::string_view key, Decode decode) const {
    const Json* value = find(key);
    if (!value) return std::unexpected(missing_field(key));
    return decode(*value);
  }
  // Absent gives nullopt; a present value must decode (null included).
  template <class Decode>
  [[nodiscard]] std::expected<std::optional<Decoded<Decode>>, std::string> optional(std::string_view key,
                                                                                    Decode decode) const {
    return optional_value(find(key), decode);
  }
  // Absent and null both give nullopt.
  template <class Decode>
  [[nodiscard]] std::expected<std::optional<Decoded<Decode>>, std::string> nullable(std::string_view key,
                                                                                    Decode decode) const {
    const Json* value = find(key);
    return optional_value(value && !value->IsNull() ? value : nullptr, decode);
  }
  // Like optional, into out: absent keeps what out holds.
  template <class Decode, class T>
  [[nodiscard]] std::expected<void, std::string> optional_into(std::string_view key, Decode decode, T& out) const {
    auto value = optional(key, decode);
    if (!value) return std::unexpected(std::move(value.error()));
    if (*value) out = std::move(**value);
    return {};
  }

 private:
  explicit RecordReader(const Json* object) : m_object(object) {}
  [[nodiscard]] static std::string missing_field(std::string_view key);

  template <class Decode>
  static std::expected<std::optional<Decoded<Decode>>, std::string> optional_value(const Json* value, Decode decode) {
    if (!value) return std::optional<Decoded<Decode>>();
    auto decoded = decode(*value);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    return std::optional<Decoded<Decode>>(std::move(*decoded));
  }

  const Json* m_object;
};

// Nesting deeper than this is refused before a document is built: tearing
// down a deeper tree would recurse once per level.
inline constexpr int MAX_JSON_DEPTH = 128;

// Parses a call's argument text. The error is the cause for a plain-string
// failure ("expected a JSON object", the parser's message, "recursion limit
// exceeded").
[[nodiscard]] std::expected<rapidjson::Document, std::string> parse_json_object(std::string_view text);

// A top-level key of a call's argument object. Absent gives nullptr; a key
// given twice is an error (the full "invalid args" message).
[[nodiscard]] std::expected<const Json*, std::string> top_level(std::string_view command, const Json& call,
                                                                std::string_view key);

// One required top-level argument: absence is "command {name} missing
// required key {key}", a bad value "invalid args `{key}` for command ...".
template <class Decode>
[[nodiscard]] std::expected<Decoded<Decode>, std::string> required_arg(std::string_view command, const Json& call,
                                                                       std::string_view key, Decode decode) {
  auto raw = top_level(command, call, key);
  if (!raw) return std::unexpected(std::move(raw.error()));
  if (!*raw) return std::unexpected(missing_key(command, key));
  auto value = decode(**raw);
  if (!value) return std::unexpected(invalid_args(command, key, value.error()));
  return value;
}

// One optional top-level argument: absent and null both give nullopt.
template <class Decode>
[[nodiscard]] std::expected<std::optional<Decoded<Decode>>, std::string> optional_arg(std::string_view command,
                                                                                      const Json& call,
                                                                                      std::string_view key,
                                                                                      Decode decode) {
  auto raw = top_level(command, call, key);
  if (!raw) return std::unexpected(std::move(raw.error()));
  if (!*raw || (*raw)->IsNull()) return std::optional<Decoded<Decode>>();
  auto value = decode(**raw);
  if (!value) return std::unexpected(invalid_args(command, key, value.error()));
  return std::optional<Decoded<Decode>>(std::move(*value));
}

// The one arguments record of a command, under its top-level `args` key:
// every failure inside it is "invalid args `args` for command `{name}`: {cause}".
class ArgsRecord {
 public:
  [[nodiscard]] static std::expected<ArgsRecord, std::string> open(std::string_view command, const Json& call,
                                                                   std::string_view record_name);

  template <class Decode>
  [[nodiscard]] std::expected<Decoded<Decode>, std::string> required(std::string_view key, Decode decode) const {
    return wrapped(m_reader.required(key, decode));
  }
  template <class Decode>
  [[nodiscard]] std::expected<std::optional<Decoded<Decode>>, std::string> nullable(std::string_view key,
                                                                                    Decode decode) const {
    return wrapped(m_reader.nullable(key, decode));
  }

 private:
  ArgsRecord(std::string_view command, RecordReader reader) : m_command(command), m_reader(reader) {}

  template <class T>
  [[nodiscard]] std::expected<T, std::string> wrapped(std::expected<T, std::string> value) const {
    if (!value) return std::unexpected(invalid_args(m_command, "args", value.error()));
    return value;
  }

  std::string_view m_command;
  RecordReader m_reader;
};

// The record shared by the comparisons of two paths:
// {"args": {"left_path", "right_path", "options"}}, where absent or null
// options mean the defaults.
template <class Options>
struct PairArgs {
  std::string left_path;
  std::string right_path;
  Options options;
};

// decode_options: const Json& -> std::expected<Options, std::string cause>.
template <class Options, class DecodeOptions>
[[nodiscard]] std::expected<PairArgs<Options>, std::string> decode_pair_args(std::string_view command,
                                                                             const Json& call,
                                                                             std::string_view record_name,
                                                                             DecodeOptions decode_options) {
  auto record = ArgsRecord::open(command, call, record_name);
  if (!record) return std::unexpected(std::move(record.error()));
  auto left = record->required("left_path", decode_string);
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = record->required("right_path", decode_string);
  if (!right) return std::unexpected(std::move(right.error()));
  auto options = record->nullable("options", decode_options);
  if (!options) return std::unexpected(std::move(options.error()));
  return PairArgs<Options>{std::move(*left), std::move(*right), std::move(*options).value_or(Options{})};
}

}  // namespace sidelane::commands
