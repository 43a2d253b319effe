// A JSON array of strings written straight into a text buffer, for replies
// that carry whole files. The output is byte for byte what the RapidJSON
// writer produces for the same strings.
//
//   std::string array = json_string_array(lines.views());   // ["a","b\"c"]
//   writer.RawValue(array.data(), array.size(), rapidjson::kArrayType);
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace sidelane::commands {

[[nodiscard]] std::string json_string_array(std::span<const std::string_view> strings);

// The exact byte count of json_string_array(strings), and writing it into
// memory the caller provides (returns the end of what was written), so that
// one reply buffer can be filled by several threads.
[[nodiscard]] std::size_t json_string_array_size(std::span<const std::string_view> strings);
char* write_json_string_array(char* out, std::span<const std::string_view> strings);

}  // namespace sidelane::commands
