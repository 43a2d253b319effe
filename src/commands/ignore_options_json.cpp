/*
 * Converts diff::IgnoreOptions to and from a JSON object. decode_ignore_options starts from
 * default options and overwrites only the keys present, through one RecordReader.
 * write_ignore_options always emits all five keys, in a fixed order.
 */
#include "commands/ignore_options_json.h"

namespace sidelane::commands {

std::expected<diff::IgnoreOptions, std::string> decode_ignore_options(const Json& value) {
  auto record = RecordReader::open(value, "IgnoreOptions");
  if (!record) return std::unexpected(std::move(record.error()));
  diff::IgnoreOptions options;
  // Every optional_into runs before the loop checks any result, because the braced list is built
  // up front. An absent key leaves its default in place, and the first failure in listed order is
  // returned.
  for (auto step : {record->optional_into("ignore_case", decode_bool, options.ignore_case),
                    record->optional_into("ignore_all_whitespace", decode_bool, options.ignore_all_whitespace),
                    record->optional_into("ignore_ws_change", decode_bool, options.ignore_ws_change),
                    record->optional_into("ignore_line_patterns", decode_string_list, options.ignore_line_patterns),
                    record->optional_into("normalize_patterns", decode_string_list, options.normalize_patterns)}) {
    if (!step) return std::unexpected(std::move(step.error()));
  }
  return options;
}

void write_ignore_options(JsonWriter& w, const diff::IgnoreOptions& options) {
  w.StartObject();
  write_key(w, "ignore_case");
  w.Bool(options.ignore_case);
  write_key(w, "ignore_all_whitespace");
  w.Bool(options.ignore_all_whitespace);
  write_key(w, "ignore_ws_change");
  w.Bool(options.ignore_ws_change);
  // Both pattern lists share one writing loop, and each is written as an array even when empty, so
  // both keys are always present.
  for (auto [key, list] : {std::pair{"ignore_line_patterns", &options.ignore_line_patterns},
                           std::pair{"normalize_patterns", &options.normalize_patterns}}) {
    write_key(w, key);
    w.StartArray();
    for (const auto& p : *list) write_string(w, p);
    w.EndArray();
  }
  w.EndObject();
}

}  // namespace sidelane::commands
