// Helpers for tests that drive `sidelane call` and compare its exact output.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "run_process.h"

namespace sidelane::test_support {

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A JSON string literal exactly as the back end writes it.
inline std::string json_quote(std::string_view s) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  return {buffer.GetString(), buffer.GetSize()};
}

// The printed line of a command that failed with message.
inline std::string app_error(std::string_view message) {
  return "{\"code\":\"INTERNAL\",\"message\":" + json_quote(message) + ",\"feature\":\"\"}\n";
}

inline ProcessResult call(const std::string& command, const std::string& json, const std::string& dir = {}) {
  return run_process(SIDELANE_BINARY, {"call", command, json}, dir);
}

}  // namespace sidelane::test_support
