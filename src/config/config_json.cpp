#include "config/config_json.h"

#include "json/byte_strings.h"
#include "json/nesting.h"
#include "json/parse.h"

#include <fmt/format.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <array>
#include <charconv>
#include <cmath>
#include <unordered_set>

namespace sidelane::config {
namespace {

using Json = rapidjson::Value;

// Deeper nesting is refused as damage, the same limit the command arguments use.
constexpr int MAX_CONFIG_DEPTH = 128;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// Spaces per indentation level of the file.
constexpr unsigned INDENT = 2;
// Plain decimal notation is used while the number has at most this many
// integer digits; beyond it, exponent notation.
constexpr int MAX_PLAIN_DIGITS = 16;
// Small numbers keep plain notation with up to this many zeros after the point.
constexpr int MAX_LEADING_ZEROS = 4;

using Fail = std::unexpected<std::string>;
using Result = std::expected<void, std::string>;

std::string_view key_of(const Json::Member& m) { return {m.name.GetString(), m.name.GetStringLength()}; }

std::expected<void, std::string> refuse_repeated_keys(const Json& object, std::string_view record) {
  std::unordered_set<std::string_view> seen;
  for (const auto& m : object.GetObject())
    if (!seen.insert(key_of(m)).second) return Fail(fmt::format("duplicate field `{}` in {}", key_of(m), record));
  return {};
}

// A record given as an object (fields by name, absent ones left as they are)
// or as an array holding every field in order. decode(index, value) checks
// and stores field `index`.
template <std::size_t N, class Decode>
std::expected<void, std::string> read_record(const Json& v, std::string_view record,
                                             const std::array<std::string_view, N>& fields, bool all_required,
                                             Decode decode) {
  if (v.IsArray()) {
    if (v.Size() != N) return Fail(fmt::format("{} needs {} elements, found {}", record, N, v.Size()));
    for (std::size_t i = 0; i < N; ++i)
      if (auto r = decode(i, v[static_cast<rapidjson::SizeType>(i)]); !r) return r;
    return {};
  }
  if (!v.IsObject()) return Fail(fmt::format("{} must be an object", record));
  if (auto r = refuse_repeated_keys(v, record); !r) return r;
  for (std::size_t i = 0; i < N; ++i) {
    auto it = v.FindMember(rapidjson::StringRef(fields[i].data(), fields[i].size()));
    if (it == v.MemberEnd()) {
      if (all_required) return Fail(fmt::format("missing field `{}` in {}", fields[i], record));
      continue;
    }
    if (auto r = decode(i, it->value); !r) return r;
  }
  return {};
}

std::expected<void, std::string> take_string(const Json& v, std::string& out, std::string_view key) {
  if (!v.IsString()) return Fail(fmt::format("`{}` must be a string", key));
  auto bytes = json::bytes_from_escapes({v.GetString(), v.GetStringLength()});
  if (!bytes) return Fail(fmt::format("`{}`: {}", key, bytes.error()));
  out = std::move(*bytes);
  return {};
}

std::expected<void, std::string> take_bool(const Json& v, bool& out, std::string_view key) {
  if (!v.IsBool()) return Fail(fmt::format("`{}` must be a boolean", key));
  out = v.GetBool();
  return {};
}

std::expected<void, std::string> take_f64(const Json& v, double& out, std::string_view key) {
  // The reader gives infinity for some numbers past the largest double
  // ("2e308"), which could only be written back as null.
  if (!v.IsNumber() || !std::isfinite(v.GetDouble())) return Fail(fmt::format("`{}` must be a finite number", key));
  out = v.GetDouble();
  return {};
}

std::expected<void, std::string> read_general(const Json& v, GeneralPrefs& g) {
  static constexpr std::array<std::string_view, 3> FIELDS{"theme", "locale", "autoStart"};
  return read_record(v, "general", FIELDS, false, [&](std::size_t i, const Json& f) -> Result {
    switch (i) {
      case 0: return take_string(f, g.theme, FIELDS[i]);
      case 1:
        if (f.IsNull()) {
          g.locale.reset();
          return {};
        }
        g.locale.emplace();
        return take_string(f, *g.locale, FIELDS[i]);
      default: return take_bool(f, g.auto_start, FIELDS[i]);
    }
  });
}

std::expected<void, std::string> read_window(const Json& v, WindowState& w) {
  static constexpr std::array<std::string_view, 3> FIELDS{"width", "height", "maximized"};
  return read_record(v, "window", FIELDS, false, [&](std::size_t i, const Json& f) -> Result {
    switch (i) {
      case 0: return take_f64(f, w.width, FIELDS[i]);
      case 1: return take_f64(f, w.height, FIELDS[i]);
      default: return take_bool(f, w.maximized, FIELDS[i]);
    }
  });
}

std::expected<void, std::string> read_recent(const Json& v, std::vector<RecentPair>& out) {
  static constexpr std::array<std::string_view, 3> FIELDS{"left", "right", "ts"};
  if (!v.IsArray()) return Fail("`recent` must be an array");
  for (const auto& item : v.GetArray()) {
    RecentPair pair;
    auto r = read_record(item, "recent entry", FIELDS, true, [&](std::size_t i, const Json& f) -> Result {
      switch (i) {
        case 0: return take_string(f, pair.left, FIELDS[i]);
        case 1: return take_string(f, pair.right, FIELDS[i]);
        default:
          if (!f.IsUint64()) return Fail("`ts` must be an unsigned 64-bit integer");
          pair.ts = f.GetUint64();
          return {};
      }
    });
    if (!r) return r;
    out.push_back(std::move(pair));
  }
  return {};
}

}  // namespace

std::expected<AppConfig, std::string> parse_config(std::string_view text) {
  if (json::nesting_depth(text, MAX_CONFIG_DEPTH) > MAX_CONFIG_DEPTH) return Fail("nesting too deep");
  // RapidJSON skips a byte-order mark, but it is not JSON white space.
  if (text.starts_with(UTF8_BOM)) return Fail("byte-order mark before the value");
  rapidjson::Document doc;
  if (const rapidjson::ParseResult read = json::parse_exact(doc, text); read.IsError())
    return Fail(fmt::format("{} at offset {}", rapidjson::GetParseError_En(read.Code()), read.Offset()));

  static constexpr std::array<std::string_view, 4> FIELDS{"configVersion", "general", "recent", "window"};
  AppConfig config;
  auto r = read_record(doc, "config", FIELDS, false, [&](std::size_t i, const Json& f) -> Result {
    switch (i) {
      case 0:
        if (!f.IsUint()) return Fail("`configVersion` must be an unsigned 32-bit integer");
        config.config_version = f.GetUint();
        return {};
      case 1: return read_general(f, config.general);
      case 2: return read_recent(f, config.recent);
      default: return read_window(f, config.window);
    }
  });
  if (!r) return Fail(std::move(r.error()));
  return config;
}

std::string format_config(const AppConfig& config) {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> w(buffer);
  w.SetIndent(' ', INDENT);
  write_config(w, config);
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string format_f64(double value) {
  // JSON has no form for these. Reading never yields one (see take_f64 and
  // the commands' decode_f64); should one get here all the same, null makes
  // the next load fall back to defaults.
  if (!std::isfinite(value)) return "null";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

  // Shortest digits that read back to the same double, then laid out by hand.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;  // 64 bytes always hold a double in scientific form
  std::string_view sci(buf, static_cast<std::size_t>(end - buf));

  std::string out;
  if (sci.front() == '-') {
    out += '-';
    sci.remove_prefix(1);
  }
  const auto e_pos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e_pos))
    if (c != '.') digits += c;
  int exp10 = 0;
  std::string_view exp_text = sci.substr(e_pos + 1);
  if (exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

  // value = 0.d1d2d3... * 10^point: point is the count of integer digits.
  const int length = static_cast<int>(digits.size());
  const int point = exp10 + 1;
  if (point >= length && point <= MAX_PLAIN_DIGITS) {
    out += digits;
    out.append(static_cast<std::size_t>(point - length), '0');
    out += ".0";
  } else if (point > 0 && point <= MAX_PLAIN_DIGITS) {
    out += digits.substr(0, static_cast<std::size_t>(point));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(point));
  } else if (point > -MAX_LEADING_ZEROS - 1 && point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-point), '0');
    out += digits;
  } else {
    out += digits.front();
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(point - 1);
  }
  return out;
}

}  // namespace sidelane::config
