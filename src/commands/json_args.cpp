#include "commands/json_args.h"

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
  if (v.IsInt64()) return fmt::format("integer `{}`", v.GetInt64());
  if (v.IsUint64()) return fmt::format("integer `{}`", v.GetUint64());
  if (v.IsNumber()) return fmt::format("floating point `{}`", v.GetDouble());
  if (v.IsString()) return fmt::format("string \"{}\"", std::string_view(v.GetString(), v.GetStringLength()));
  if (v.IsArray()) return "sequence";
  return "map";
}

std::string invalid_type(const Json& value, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json(value), expected);
}

std::expected<std::string, std::string> decode_string(const Json& v) {
  if (!v.IsString()) return std::unexpected(invalid_type(v, "a string"));
  return std::string(v.GetString(), v.GetStringLength());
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
  if (v.IsUint64()) return std::unexpected(invalid_value(v, "i64"));
  return std::unexpected(invalid_type(v, "i64"));
}

std::expected<std::uint32_t, std::string> decode_u32(const Json& v) {
  if (v.IsUint()) return v.GetUint();
  if (v.IsInt64() || v.IsUint64()) return std::unexpected(invalid_value(v, "u32"));
  return std::unexpected(invalid_type(v, "u32"));
}

std::expected<std::uint64_t, std::string> decode_u64(const Json& v) {
  if (v.IsUint64()) return v.GetUint64();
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
  if (!v.IsArray()) return std::unexpected(invalid_type(v, "a sequence"));
  std::vector<std::string> out;
  out.reserve(v.Size());
  for (const auto& item : v.GetArray()) {
    auto s = decode_string(item);
    if (!s) return std::unexpected(std::move(s.error()));
    out.push_back(std::move(*s));
  }
  return out;
}

std::expected<RecordReader, std::string> RecordReader::open(const Json& value, std::string_view record_name) {
  if (!value.IsObject()) return std::unexpected(invalid_type(value, fmt::format("struct {}", record_name)));
  std::unordered_set<std::string_view> seen;
  for (const auto& member : value.GetObject()) {
    std::string_view key(member.name.GetString(), member.name.GetStringLength());
    if (!seen.insert(key).second) return std::unexpected(fmt::format("duplicate field `{}`", key));
  }
  return RecordReader(&value);
}

const Json* RecordReader::find(std::string_view key) const {
  for (const auto& member : m_object->GetObject()) {
    if (std::string_view(member.name.GetString(), member.name.GetStringLength()) == key) return &member.value;
  }
  return nullptr;
}

std::expected<const Json*, std::string> RecordReader::required(std::string_view key) const {
  const Json* v = find(key);
  if (!v) return std::unexpected(fmt::format("missing field `{}`", key));
  return v;
}

std::expected<std::string, std::string> RecordReader::required_string(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(std::move(v.error()));
  return decode_string(**v);
}

std::expected<std::vector<std::string>, std::string> RecordReader::required_string_list(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(std::move(v.error()));
  return decode_string_list(**v);
}

std::expected<void, std::string> RecordReader::optional_bool(std::string_view key, bool& out) const {
  const Json* v = find(key);
  if (!v) return {};
  auto b = decode_bool(*v);
  if (!b) return std::unexpected(std::move(b.error()));
  out = *b;
  return {};
}

std::expected<void, std::string> RecordReader::optional_string_list(std::string_view key,
                                                                    std::vector<std::string>& out) const {
  const Json* v = find(key);
  if (!v) return {};
  auto list = decode_string_list(*v);
  if (!list) return std::unexpected(std::move(list.error()));
  out = std::move(*list);
  return {};
}

std::expected<rapidjson::Document, std::string> parse_json_object(std::string_view text) {
  if (json::nesting_depth(text, MAX_JSON_DEPTH) > MAX_JSON_DEPTH) return std::unexpected(std::string("recursion limit exceeded"));
  rapidjson::Document doc;
  json::parse_exact(doc, text);
  if (doc.HasParseError()) {
    return std::unexpected(fmt::format("{} at offset {}", rapidjson::GetParseError_En(doc.GetParseError()),
                                       doc.GetErrorOffset()));
  }
  if (!doc.IsObject()) return std::unexpected(invalid_type(doc, "a JSON object"));
  return doc;
}

}  // namespace sidelane::commands

namespace sidelane::commands {

std::expected<const Json*, std::string> top_level(std::string_view command, const Json& args,
                                                  std::string_view key) {
  const Json* found = nullptr;
  for (const auto& member : args.GetObject()) {
    if (std::string_view(member.name.GetString(), member.name.GetStringLength()) != key) continue;
    if (found)
      return std::unexpected(fmt::format("invalid args `{}` for command `{}`: duplicate field `{}`", key,
                                         command, key));
    found = &member.value;
  }
  return found;
}

std::expected<const Json*, std::string> top_level_required(std::string_view command, const Json& args,
                                                           std::string_view key) {
  auto found = top_level(command, args, key);
  if (found && !*found) return std::unexpected(fmt::format("command {} missing required key {}", command, key));
  return found;
}

}  // namespace sidelane::commands
