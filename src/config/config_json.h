// config.json as text: the parse rules of the file and its exact written form.
//
//   auto parsed = parse_config(text);      // error: why the text is unusable
//   std::string text = format_config(cfg); // 2-space indent, "1280.0", "[]"
//
// write_config also streams the record into a compact reply writer, so the
// file and the command replies share one key order.
#pragma once

#include <rapidjson/writer.h>

#include <expected>
#include <string>
#include <string_view>

#include "config/app_config.h"
#include "json/byte_strings.h"

namespace sidelane::config {

// Accepts an object (or an array of the four fields in order); unknown keys
// are ignored, a repeated key is an error, absent keys take their defaults,
// also inside `general` and `window`.
[[nodiscard]] std::expected<AppConfig, std::string> parse_config(std::string_view text);

// The file's text: 2-space indent, one key per line, no final line break.
[[nodiscard]] std::string format_config(const AppConfig& config);

// A double in shortest round-trip form that always shows it is not an
// integer: 1280.0, 0.001, 1e16, 1.5e-7.
[[nodiscard]] std::string format_f64(double value);

template <class Writer>
void write_f64(Writer& w, double value) {
  const std::string text = format_f64(value);
  w.RawValue(text.data(), text.size(), rapidjson::kNumberType);
}

template <class Writer>
void write_config(Writer& w, const AppConfig& c) {
  // A recent path that is not UTF-8 keeps its bytes as \udcXX escapes.
  auto str = [&](std::string_view s) { json::write_byte_string(w, s); };
  w.StartObject();
  w.Key("configVersion");
  w.Uint(c.config_version);
  w.Key("general");
  w.StartObject();
  w.Key("theme");
  str(c.general.theme);
  w.Key("locale");
  if (c.general.locale) str(*c.general.locale);
  else w.Null();
  w.Key("autoStart");
  w.Bool(c.general.auto_start);
  w.EndObject();
  w.Key("recent");
  w.StartArray();
  for (const auto& r : c.recent) {
    w.StartObject();
    w.Key("left");
    str(r.left);
    w.Key("right");
    str(r.right);
    w.Key("ts");
    w.Uint64(r.ts);
    w.EndObject();
  }
  w.EndArray();
  w.Key("window");
  w.StartObject();
  w.Key("width");
  write_f64(w, c.window.width);
  w.Key("height");
  write_f64(w, c.window.height);
  w.Key("maximized");
  w.Bool(c.window.maximized);
  w.EndObject();
  w.EndObject();
}

}  // namespace sidelane::config
