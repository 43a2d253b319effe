/*
 * Implements the value decoders, the duplicate-checking record reader and the argument-text parser
 * that command argument reading goes through. parse_json_object builds the document, top_level and
 * ArgsRecord::open find keys in it, and each decoder returns a value or a cause text that the
 * callers wrap into the command's message.
 */
#include "commands/json_args.h"

#include "json/byte_strings.h"
#include "json/nesting.h"
#include "json/parse.h"

#include <fmt/format.h>
#include <rapidjson/error/en.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace sidelane::commands {

std::string describe_json(const Json& v) {
  if (v.IsNull()) return "null";
  if (v.IsBool()) return fmt::format("boolean `{}`", v.GetBool());
  // Signed is tried first, so 5 prints as integer `5` through GetInt64. Only values from 2^63 to
  // 2^64-1 reach the unsigned branch.
  if (v.IsInt64()) return fmt::format("integer `{}`", v.GetInt64());
  if (v.IsUint64()) return fmt::format("integer `{}`", v.GetUint64());
  if (v.IsNumber()) return fmt::format("floating point `{}`", v.GetDouble());
  if (v.IsString()) {
    // As the bytes it stands for, so that an escaped byte is shown as one.
    const std::string_view text(v.GetString(), v.GetStringLength());
    auto bytes = json::bytes_from_escapes(text);
    // Falls back to the text as stored when its escapes do not convert back, so describing a value
    // never fails.
    return fmt::format("string \"{}\"", bytes ? std::string_view(*bytes) : text);
  }
  if (v.IsArray()) return "sequence";
  return "map";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json(value), expected);
}

std::expected<std::string_view, std::string> decode_string_view(const Json& v) {
  if (!v.IsString()) return std::unexpected(invalid_type(v, "a string"));
  return std::string_view(v.GetString(), v.GetStringLength());
}

std::expected<std::string, std::string> decode_string(const Json& v) {
  auto view = decode_string_view(v);
  if (!view) return std::unexpected(std::move(view.error()));
  // The error from bytes_from_escapes, such as for a refused lone surrogate, becomes the cause
  // unchanged.
  return json::bytes_from_escapes(*view);
}

std::expected<bool, std::string> decode_bool(const Json& v) {
  if (!v.IsBool()) return std::unexpected(invalid_type(v, "a boolean"));
  return v.GetBool();
}

namespace {

std::string invalid_value(const Json& v, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_json(v), expected);
}

}  // namespace

std::expected<std::int64_t, std::string> decode_i64(const Json& v) {
  if (v.IsInt64()) return v.GetInt64();
  // An integer that fits only unsigned, such as 9223372036854775808, is the right type but out of
  // range, so it gets "invalid value" rather than "invalid type".
  if (v.IsUint64()) return std::unexpected(invalid_value(v, "i64"));
  return std::unexpected(invalid_type(v, "i64"));
}

std::expected<std::uint32_t, std::string> decode_u32(const Json& v) {
  if (v.IsUint()) return v.GetUint();
  // Both -1 (signed only) and 4294967296 (past u32) are integers out of range and get "invalid
  // value"; 1.5 or a string gets "invalid type".
  if (v.IsInt64() || v.IsUint64()) return std::unexpected(invalid_value(v, "u32"));
  return std::unexpected(invalid_type(v, "u32"));
}

std::expected<std::uint64_t, std::string> decode_u64(const Json& v) {
  if (v.IsUint64()) return v.GetUint64();
  // A negative integer such as -1 is "invalid value"; anything that is not an integer is "invalid
  // type".
  if (v.IsInt64()) return std::unexpected(invalid_value(v, "u64"));
  return std::unexpected(invalid_type(v, "u64"));
}

std::expected<double, std::string> decode_f64(const Json& v) {
  if (!v.IsNumber()) return std::unexpected(invalid_type(v, "f64"));
  // The reader gives infinity for some numbers past the largest double
  // ("2e308"); JSON has no infinity, and config.json could not hold it.
  if (!std::isfinite(v.GetDouble())) return std::unexpected(std::string("number out of range"));
  return v.GetDouble();
}

std::expected<std::vector<std::string>, std::string> decode_string_list(const Json& v) {
  return decode_list(v, decode_string);
}

std::expected<RecordReader, std::string> RecordReader::open(const Json& value, std::string_view record_name) {
  if (!value.IsObject()) return std::unexpected(invalid_type(value, fmt::format("struct {}", record_name)));
  // The views point into the document's own key storage. For example, {"a":1,"a":2} fails here
  // with duplicate field `a`, so find never has to choose between repeats.
  std::unordered_set<std::string_view> seen;
  for (const auto& member : value.GetObject()) {
    std::string_view key(member.name.GetString(), member.name.GetStringLength());
    if (!seen.insert(key).second) return std::unexpected(fmt::format("duplicate field `{}`", key));
  }
  // Only a pointer is kept, so the document must outlive the reader.
  return RecordReader(&value);
}

const Json* RecordReader::find(std::string_view key) const {
  // A linear scan over the members, returning the first match; open has already refused repeated
  // keys.
  for (const auto& member : m_object->GetObject()) {
    if (std::string_view(member.name.GetString(), member.name.GetStringLength()) == key) return &member.value;
  }
  return nullptr;
}

std::string RecordReader::missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::expected<rapidjson::Document, std::string> parse_json_object(std::string_view text) {
  // The depth is checked on the raw text, so an input nested too deeply is never built into a
  // tree.
  if (json::nesting_depth(text, MAX_JSON_DEPTH) > MAX_JSON_DEPTH) return std::unexpected(std::string("recursion limit exceeded"));
  rapidjson::Document doc;
  if (const rapidjson::ParseResult read = json::parse_exact(doc, text); read.IsError())
    return std::unexpected(fmt::format("{} at offset {}", rapidjson::GetParseError_En(read.Code()), read.Offset()));
  // Text such as [1] parses but is refused here as "invalid type: sequence, expected a JSON
  // object".
  if (!doc.IsObject()) return std::unexpected(invalid_type(doc, "a JSON object"));
  return doc;
}

std::expected<const Json*, std::string> top_level(std::string_view command, const Json& call,
                                                  std::string_view key) {
  const Json* found = nullptr;
  // Every member is scanned rather than stopping at the first match, so that a second occurrence
  // of this key is caught.
  for (const auto& member : call.GetObject()) {
    if (std::string_view(member.name.GetString(), member.name.GetStringLength()) != key) continue;
    if (found) return std::unexpected(invalid_args(command, key, fmt::format("duplicate field `{}`", key)));
    found = &member.value;
  }
  // Absence is left to the caller, which may treat it as missing or as an optional argument that
  // was not given.
  return found;
}

std::expected<ArgsRecord, std::string> ArgsRecord::open(std::string_view command, const Json& call,
                                                        std::string_view record_name) {
  auto raw = top_level(command, call, "args");
  if (!raw) return std::unexpected(std::move(raw.error()));
  if (!*raw) return std::unexpected(missing_key(command, "args"));
  auto record = RecordReader::open(**raw, record_name);
  // A non-object value or a repeated key inside `args` is wrapped the same way as a bad field,
  // under the `args` key.
  if (!record) return std::unexpected(invalid_args(command, "args", record.error()));
  return ArgsRecord(command, *record);
}

}  // namespace sidelane::commands
