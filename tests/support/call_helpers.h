// Helpers for tests that drive `sidelane call` and compare its exact output.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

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

// An error line as it was before failures carried a kind: the record with
// its trailing "kind" and "params" taken off, once they are checked to be
// there, last and well formed (a non-empty kind, parameters that are
// strings). Any other line comes back as it is, so that it compares unequal
// to app_error(...) or equal to a reply.
inline std::string without_kind(const std::string& line) {
  rapidjson::Document doc;
  doc.Parse(line.c_str());
  if (doc.HasParseError() || !doc.IsObject() || doc.MemberCount() != 5) return line;
  const auto kind = doc.MemberBegin() + 3;
  const auto params = doc.MemberBegin() + 4;
  if (std::string_view(kind->name.GetString()) != "kind" || !kind->value.IsString() ||
      kind->value.GetStringLength() == 0 || std::string_view(params->name.GetString()) != "params" ||
      !params->value.IsObject())
    return line;
  for (const auto& param : params->value.GetObject())
    if (!param.value.IsString()) return line;
  const std::size_t tail = line.rfind(",\"kind\":");
  return tail == std::string::npos ? line : line.substr(0, tail) + "}\n";
}

inline ProcessResult call(const std::string& command, const std::string& json, const std::string& dir = {}) {
  return run_process(SIDELANE_BINARY, {"call", command, json}, dir);
}

// Runs command once per folder under root, in that folder, with the
// arguments args_for(folder) gives, and compares the printed line with
// expected.out and the exit code with expected.exit (0 when absent). With
// SIDELANE_UPDATE_GOLDEN=1 set it rewrites those files instead, for a
// reviewed change.
inline void check_golden_folders(const std::filesystem::path& root, const std::string& command,
                                 const std::function<std::string(const std::filesystem::path&)>& args_for) {
  namespace fs = std::filesystem;
  const bool update = std::getenv("SIDELANE_UPDATE_GOLDEN") != nullptr;
  int seen = 0;
  for (const auto& entry : fs::directory_iterator(root)) {
    const fs::path dir = entry.path();
    SCOPED_TRACE(dir.filename().string());
    auto result = call(command, args_for(dir), dir.string());
    if (update) {
      std::ofstream(dir / "expected.out", std::ios::binary) << result.out;
      if (result.exit_code != 0) std::ofstream(dir / "expected.exit") << result.exit_code << '\n';
      else fs::remove(dir / "expected.exit");
      continue;
    }
    const int expected_exit = fs::exists(dir / "expected.exit") ? std::stoi(read_file(dir / "expected.exit")) : 0;
    EXPECT_EQ(result.exit_code, expected_exit) << result.err;
    EXPECT_EQ(result.out, read_file(dir / "expected.out"));
    ++seen;
  }
  if (!update) {
    EXPECT_GT(seen, 0);
  }
}

}  // namespace sidelane::test_support
